// The development realm: serves the project's own content on loopback until it is stopped.
//   realm [--port N (0: a free one)] [--hosts FILE] [--program FILE] [--program-id N]
//   [--update-once]
//         [--archive FILE]
//   realm --font-table      prints the rows of the UI font table it serves, and ends
// --hosts writes the host table that points the client's server names here; --archive creates
// an empty data archive (a client folder that holds one counts as an installed copy).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/realm/Realm.h"

static std::atomic<bool> s_stop{false};

static void RealmOnSignal(int) {
    s_stop.store(true);
}

// The rows of the UI's font table the realm serves: face, weight, cell height, cell width and
// the 13 file ids.
static int RealmPrintFontTable() {
    for (const RealmFontRow& row : RealmFontTable()) {
        printf("{%u, %u, %u, %u, {", row.face, row.weight, row.cellHeight, row.cellWidth);
        for (uint32_t i = 0; i < 13; ++i)
            printf(i ? ", 0x%x" : "0x%x", row.fileIds[i]);
        printf("}},\n");
    }
    return 0;
}

int main(int argc, char** argv) {
    RealmOptions options;
    std::string hosts;
    std::string archive;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool more = i + 1 < argc;
        if (arg == "--port" && more)
            options.port = uint16_t(strtoul(argv[++i], nullptr, 10));
        else if (arg == "--hosts" && more)
            hosts = argv[++i];
        else if (arg == "--program" && more)
            options.programImage = argv[++i];
        else if (arg == "--program-id" && more)
            options.programFileId = uint32_t(strtoul(argv[++i], nullptr, 0));
        else if (arg == "--archive" && more)
            archive = argv[++i];
        else if (arg == "--update-once")
            options.updateOnce = true;
        else if (arg == "--font-table")
            return RealmPrintFontTable();
        else {
            fprintf(stderr, "realm: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (!hosts.empty()) {
        FILE* file = fopen(hosts.c_str(), "w");
        if (!file) {
            fprintf(stderr, "realm: cannot write %s\n", hosts.c_str());
            return 1;
        }
        std::string table = RealmHostTable();
        fwrite(table.data(), 1, table.size(), file);
        fclose(file);
    }
    if (!archive.empty() && !RealmMakeArchive(archive)) {
        fprintf(stderr, "realm: cannot create %s\n", archive.c_str());
        return 1;
    }
    CRealm realm(options);
    if (!realm.Listen()) {
        fprintf(stderr, "realm: port %u is taken\n", unsigned(options.port));
        return 1;
    }
    signal(SIGINT, RealmOnSignal);
    signal(SIGTERM, RealmOnSignal);
    fprintf(stderr, "realm: file server on 127.0.0.1:%u\n", unsigned(realm.Port()));
    realm.Run(s_stop);
    fprintf(stderr, "realm: %u connections, stopped\n", realm.Connections());
    return 0;
}
