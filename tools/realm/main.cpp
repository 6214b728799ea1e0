// The development realm: serves the project's own content on loopback until it is stopped.
//   realm [--port N (0: a free one)] [--hosts FILE] [--program FILE] [--program-id N]
//   [--update-once]
//         [--archive FILE] [--auth-port N] [--game-port N] [--folder DIR]
//   realm --font-table      prints the rows of the UI font table it serves, and ends
//   realm --account         prints the account's name and password, then the store's billing
//                           login and its pretend card number, and ends
//   realm --store-refuse KIND, --store-silent KIND: the store's next request of KIND (open,
//                           catalog, billing, login, cart, purchase) is refused, or unanswered
//   realm --cinematic       shows the realm's cinematic to every character entering the world
// --hosts writes the host table that points the client's server names here, and beside it the
// game view's two cursors over agents ("t$", "r$"); --archive creates
// an empty data archive (a client folder that holds one counts as an installed copy); --folder
// keeps the characters players create there, so that they outlive the realm, and the crash
// reports clients mail to its error-report service (127.0.0.5) in its "reports" folder. Once
// every server listens the realm writes the line "realm: ready"; a program image it cannot serve
// ends it at once, with exit code 1. The game server listens on 127.0.0.2 at the file server's
// port unless --game-port names another (a client connects to game servers on its file-server
// port).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmDiag.h"
#include "tools/realm/RealmErrors.h"
#include "tools/realm/RealmStore.h"
#include "tools/realm/RealmUiArt.h"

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

static std::string RealmNarrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

int main(int argc, char** argv) {
    RealmOptions options;
    uint16_t authPort = REALM_AUTH_PORT;
    uint16_t gamePort = 0;   // the file server's
    std::string hosts;
    std::string archive;
    std::string folder;
    std::vector<std::string> storeRefused, storeSilenced;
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
        else if (arg == "--cinematic")
            RealmCineSetOnEnter(true);
        else if (arg == "--update-once")
            options.updateOnce = true;
        else if (arg == "--auth-port" && more)
            authPort = uint16_t(strtoul(argv[++i], nullptr, 10));
        else if (arg == "--game-port" && more)
            gamePort = uint16_t(strtoul(argv[++i], nullptr, 10));
        else if (arg == "--font-table")
            return RealmPrintFontTable();
        else if (arg == "--folder" && more)
            folder = argv[++i];
        else if (arg == "--account") {
            printf("%s %s\n", RealmNarrow(REALM_ACCOUNT_NAME).c_str(),
                   RealmNarrow(REALM_ACCOUNT_PASSWORD).c_str());
            printf("store login %s %s, card %s\n", RealmNarrow(REALM_ACCOUNT_NAME).c_str(),
                   RealmNarrow(REALM_STORE_PASSWORD).c_str(),
                   RealmNarrow(REALM_STORE_CARD).c_str());
            return 0;
        } else if (arg == "--store-refuse" && more) {
            storeRefused.push_back(argv[++i]);
        } else if (arg == "--store-silent" && more) {
            storeSilenced.push_back(argv[++i]);
        } else {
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
        // The game view's cursors over agents are files of the client's folder.
        const std::string folder = hosts.substr(0, hosts.find_last_of('/') + 1);
        for (bool hostile : {true, false}) {
            const std::string path = folder + (hostile ? "t$" : "r$");
            const std::vector<uint8_t> cursor = RealmCursorContent(hostile);
            FILE* out = fopen(path.c_str(), "wb");
            if (!out || fwrite(cursor.data(), 1, cursor.size(), out) != cursor.size()) {
                fprintf(stderr, "realm: cannot write %s\n", path.c_str());
                if (out)
                    fclose(out);
                return 1;
            }
            fclose(out);
        }
    }
    if (!archive.empty() && !RealmMakeArchive(archive)) {
        fprintf(stderr, "realm: cannot create %s\n", archive.c_str());
        return 1;
    }
    CRealm realm(options);
    if (!realm.Error().empty()) {
        fprintf(stderr, "realm: %s\n", realm.Error().c_str());
        return 1;
    }
    if (!realm.Listen()) {
        fprintf(stderr, "realm: port %u is taken\n", unsigned(options.port));
        return 1;
    }
    RealmAccountsRegisterChannels();
    CRealmAccounts accounts;
    accounts.SetMapManifest(RealmMapManifestBaseIds());
    for (const std::string& kind : storeRefused)
        if (!accounts.Store().RefuseNext(kind)) {
            fprintf(stderr, "realm: no store request of kind %s\n", kind.c_str());
            return 2;
        }
    for (const std::string& kind : storeSilenced)
        if (!accounts.Store().SilenceNext(kind)) {
            fprintf(stderr, "realm: no store request of kind %s\n", kind.c_str());
            return 2;
        }
    if (!folder.empty() && !accounts.SetFolder(folder))
        fprintf(stderr,
                "realm: the characters in %s do not read back whole; set aside, those whole kept\n",
                folder.c_str());
    if (!gamePort)
        gamePort = realm.Port();
    if (!accounts.Start(authPort, gamePort)) {
        fprintf(stderr, "realm: port %u or %u is taken\n", unsigned(authPort), unsigned(gamePort));
        return 1;
    }
    CRealmErrors errors;
    if (!folder.empty() && !errors.Start(folder, REALM_ERRORS_ADDRESS, RealmErrorsPort()))
        fprintf(stderr,
                "realm: the error-report service's port %u is taken; reports are not kept\n",
                unsigned(RealmErrorsPort()));
    CRealmDiag diag;
    if (!folder.empty() && !diag.Start(REALM_DIAG_ADDRESS, REALM_DIAG_WHOAMI_PORT))
        fprintf(stderr, "realm: the diagnostic's web service port %u is taken\n",
                unsigned(REALM_DIAG_WHOAMI_PORT));
    signal(SIGINT, RealmOnSignal);
    signal(SIGTERM, RealmOnSignal);
    fprintf(stderr, "realm: file server on 127.0.0.1:%u\n", unsigned(realm.Port()));
    fprintf(stderr, "realm: authentication server on 127.0.0.1:%u, game server on 127.0.0.2:%u\n",
            unsigned(accounts.AuthPort()), unsigned(accounts.GamePort()));
    fprintf(stderr, "realm: account %s, password %s\n", RealmNarrow(REALM_ACCOUNT_NAME).c_str(),
            RealmNarrow(REALM_ACCOUNT_PASSWORD).c_str());
    fprintf(stderr, "realm: store login %s %s, card %s\n", RealmNarrow(REALM_ACCOUNT_NAME).c_str(),
            RealmNarrow(REALM_STORE_PASSWORD).c_str(), RealmNarrow(REALM_STORE_CARD).c_str());
    // Every server listens: a client started from now on is served.
    fprintf(stderr, "realm: ready\n");
    realm.Run(s_stop);
    fprintf(stderr, "realm: %u connections, stopped\n", realm.Connections());
    return 0;
}
