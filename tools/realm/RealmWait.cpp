// realmwait FOLDER COMMAND [ARGUMENTS...]: runs the client for ./run.sh and tells how its play
// ended. An install or an update hands over from the program it started to others of the folder
// (Qv.exe starts Qv.tmp, which starts the installed Qv.exe and ends), which are no children of the
// shell: this program adopts them as the orphans of its descendants, waits until no program of the
// folder has run for over a second, and ends with the status of the last program of the folder
// that ended (128 + the signal for one a signal ended), so that the installed client's crash is
// the script's failure. A program of the folder is one whose first argument names a program there
// ("Qv.exe", "Qv.tmp"...); others the client starts (a browser) neither count nor keep it waiting.
// Linux only.
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr int REALM_WAIT_POLL_MS = 200;
constexpr int REALM_WAIT_QUIET_POLLS = 6;   // over a second without a program of the folder

// Adds the processes started from the folder (their first argument names a program there) to
// clients; whether any runs.
bool RealmWaitFindClients(const std::string& folder, std::set<pid_t>* clients) {
    const std::string stem = folder + "/Qv.";
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool runs = false;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/cmdline";
        FILE* file = fopen(path.c_str(), "rb");
        if (!file)
            continue;   // ended between the listing and the open
        char first[4096] = {};
        const size_t got = fread(first, 1, sizeof first - 1, file);
        fclose(file);
        // An ended process that is not yet reaped has no arguments any more.
        if (got && strncmp(first, stem.c_str(), stem.size()) == 0) {
            clients->insert(pid_t(atoi(entry->d_name)));
            runs = true;
        }
    }
    closedir(proc);
    return runs;
}

int RealmWaitStatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: realmwait FOLDER COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Orphans of the started program's descendants come to this process, not to the system's
    // first one, so that their ends can be read.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("realmwait: prctl");
        return 2;
    }
    const pid_t started = fork();
    if (started < 0) {
        perror("realmwait: fork");
        return 2;
    }
    if (started == 0) {
        execvp(argv[2], argv + 2);
        fprintf(stderr, "realmwait: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }

    int last = 0;
    bool startedEnded = false;
    int quiet = 0;
    std::set<pid_t> clients;   // the folder's programs seen running, not yet reaped
    for (;;) {
        // Every child that ended: the started program always counts, an adopted one when it was
        // seen running as a program of the folder.
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
            if (pid == started || clients.erase(pid))
                last = RealmWaitStatusOf(status);
            if (pid == started)
                startedEnded = true;
        }
        const bool runs = RealmWaitFindClients(folder, &clients);
        if (startedEnded) {
            quiet = runs ? 0 : quiet + 1;
            if (quiet >= REALM_WAIT_QUIET_POLLS)
                break;
        }
        usleep(REALM_WAIT_POLL_MS * 1000);
    }
    return last;
}
