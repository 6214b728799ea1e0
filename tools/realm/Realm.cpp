// The realm's file server: the project's loopback file-server fixture behind real TCP sockets.
// The fixture parses and answers one connection's bytes at a time; this unit only moves them.
#include "tools/realm/Realm.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/File.h"
#include "base/rtl/Product.h"
#include "base/rtl/exe/ExeFile.h"
#include "base/services/DnsName.h"
#include "net/filecli/FileCli.h"
#include "net/filecli/srv/FcServer.h"
#include "qv/const/Const.h"
#include "qv/download/DnManifest.h"
#include "tools/atex/AtexTool.h"
#include "tools/realm/RealmDiag.h"
#include "tools/realm/RealmErrors.h"
#include "tools/realm/RealmWater.h"
#include "tools/realm/RealmComposite.h"
#include "tools/realm/RealmUiArt.h"
#include "tools/sound/SoundRealm.h"
#include "tools/sound/SoundWriter.h"
#include "tools/strings/StringGen.h"

namespace {

// {base id, the base ids it needs}: the manifests' files share two dependencies.
const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& RealmTable() {
    static const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_table = {
        {0x3010, {}}, {0x3011, {}},       {0x3001, {0x3010}},         {0x3002, {0x3010, 0x3011}},
        {0x3003, {}}, {0x3020, {}},       {0x3004, {0x3020}},         {0x3005, {}},
        {0x3030, {}}, {0x3031, {0x3030}}, {REALM_PORTAL_BASE_ID, {}},
    };
    return s_table;
}

std::vector<uint8_t> RealmWords(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        BytesPutLe32(out.data() + 4 * i, words[i]);
    return out;
}

}   // namespace

std::vector<uint32_t> RealmBaseIds() {
    return {0x3001, 0x3002, 0x3003, 0x3010, 0x3011, REALM_PORTAL_BASE_ID};
}

// The UI reads a font range from the archive, by its base id, when it first draws a character
// of it, and a range it cannot read stays empty for the run: the font files are start-up files.
static std::vector<uint32_t> RealmFontBaseIds() {
    std::vector<uint32_t> ids;
    for (uint32_t fileId : RealmFontFileIds())
        ids.push_back(fileId - RealmFileId(0));
    return ids;
}

std::vector<uint32_t> RealmStartupBaseIds(uint32_t manifest) {
    switch (manifest) {
        case 0: {
            std::vector<uint32_t> ids = {0x3001, 0x3002, 0x3003, REALM_PORTAL_BASE_ID};
            std::vector<uint32_t> shell = RealmUiShellBaseIds();
            ids.insert(ids.end(), shell.begin(), shell.end());
            std::vector<uint32_t> fonts = RealmFontBaseIds();
            ids.insert(ids.end(), fonts.begin(), fonts.end());
            // The screens before the game draw at once: their art and the texts of the language
            // the client starts in come with the start-up files, not behind the manifests'
            // thousands of files that the pregame asks for next.
            for (const RealmUiArtFile& art : RealmUiArtFiles())
                ids.push_back(art.baseId);
            for (uint32_t file = 0; file < STRING_GEN_FILES; ++file)
                ids.push_back(RealmStringFileId(REALM_STARTUP_LANGUAGE, file));
            // The scene behind the login screen and the characters of character select, which
            // follows within seconds.
            std::vector<uint32_t> models = RealmModelStartupFileIds();
            ids.insert(ids.end(), models.begin(), models.end());
            // The sound profiles, read at start-up, and what the first screens play.
            std::vector<uint32_t> sounds = SoundRealmStartupFileIds();
            ids.insert(ids.end(), sounds.begin(), sounds.end());
            // The catalogue of character pieces, read before the UI starts, and the pieces
            // themselves: character select assembles its characters from them as it opens.
            std::vector<uint32_t> composite = RealmCompositeStartupFileIds();
            ids.insert(ids.end(), composite.begin(), composite.end());
            return ids;
        }
        case 1: {
            std::vector<uint32_t> ids = {0x3004};
            std::vector<uint32_t> models = RealmModelLaterFileIds();
            ids.insert(ids.end(), models.begin(), models.end());
            std::vector<uint32_t> sounds = SoundRealmLaterFileIds();
            ids.insert(ids.end(), sounds.begin(), sounds.end());
            return ids;
        }
        case 2:
            return {0x3005};
    }
    return {};
}

std::vector<uint32_t> RealmExtraBaseIds() {
    return {0x3004, 0x3005, 0x3020, 0x3030, 0x3031};
}

uint32_t RealmFileId(uint32_t baseId) {
    return baseId + 0x10000;
}

std::vector<uint32_t> RealmTextureBaseIds() {
    return {0x3003, 0x3011};
}

std::vector<uint8_t> RealmTextureOf(const std::vector<uint32_t>& argb, uint32_t size, bool alpha) {
    ASSERT(argb.size() == size_t(size) * size);
    TArray<uint8_t> file;
    bool made = AtexToolEncode(argb.data(), {size, size}, alpha ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1,
                               1, ATEX_MAGIC, &file);
    ASSERT(made);
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

std::vector<uint8_t> RealmTexture(uint32_t baseId) {
    bool alpha = baseId & 1;
    return RealmTextureOf(AtexToolPattern({64, 64}, baseId, alpha), 64, alpha);
}

// A whole file's bytes; empty when it cannot be read.
static std::vector<uint8_t> RealmReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
    }
    return bytes;
}

std::vector<uint8_t> RealmPortalImage() {
    return RealmReadFile(REALM_PORTAL_PATH);
}

std::vector<uint8_t> RealmContent(uint32_t baseId) {
    if (baseId == REALM_PORTAL_BASE_ID)
        return RealmPortalImage();
    for (uint32_t texture : RealmTextureBaseIds())
        if (baseId == texture)
            return RealmTexture(baseId);
    std::string text;
    for (uint32_t line = 0; text.size() < 6000 + (baseId & 0xFF) * 97; ++line)
        text += "realm file " + std::to_string(baseId) + " line " + std::to_string(line) + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> RealmReadProgram(const std::string& path, std::string* error) {
    std::vector<uint8_t> image;
    std::error_code sizeError;
    const uintmax_t bytes = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        *error = "cannot read the program image " + path;
        return image;
    }
    if (bytes == 0 || bytes > FCMSG_MAX_FILE_BYTES) {
        *error = "the program image " + path + " has " + std::to_string(bytes) +
                 " bytes; a file server sends 1 to " + std::to_string(FCMSG_MAX_FILE_BYTES);
        return image;
    }
    image = RealmReadFile(path);
    if (image.size() != bytes) {
        *error = "cannot read the program image " + path;
        image.clear();
    }
    return image;
}

bool RealmMakeArchive(const std::string& path) {
    std::u16string windows = u"Z:";
    for (char c : path)
        windows += c == '/' ? u'\\' : char16_t(uint8_t(c));
    uint32_t error = 0;
    ExeArchive* archive =
        ExeArchiveOpen(windows.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    ExeArchiveRelease(archive);
    return true;
}

std::string RealmHostTable() {
    std::string table = "; the development realm: every file server on this machine\n";
    for (uint32_t index = 1; index <= 12; ++index) {
        for (uint32_t flags : {0u, 1u}) {
            char16_t name[128];
            DnsNameFormat(0, u"File", index, ProductGetProgramId(), 128, name, flags);
            std::string narrow;
            for (const char16_t* s = name; *s; ++s)
                narrow += char(*s);
            table += narrow + " = 127.0.0.1\n";
        }
    }
    table += RealmErrorsHostLine();
    table += RealmDiagHostLines();
    return table;
}

// The cache file (RealmOptions::cacheFile): "QVRC", its version, the files ({id, size, bytes}),
// the coded forms ({id, delta base, size, bytes}), each list behind its count, and the CRC of
// all that. Read whole or not at all.
constexpr uint32_t REALM_CACHE_MAGIC = 0x43525651;   // "QVRC"
constexpr uint32_t REALM_CACHE_VERSION = 1;

static void RealmCachePut(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t word[4];
    BytesPutLe32(word, value);
    out.insert(out.end(), word, word + 4);
}

std::string RealmCacheFileOfProgram(const std::string& dir) {
    namespace fs = std::filesystem;
    if (dir.empty())
        return {};
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const uintmax_t size = error ? 0 : fs::file_size(self, error);
    const auto time = error ? fs::file_time_type() : fs::last_write_time(self, error);
    if (error)
        return {};
    fs::create_directories(dir, error);
    if (error)
        return {};
    const std::string prefix = self.filename().string() + "-";
    const std::string name = prefix + std::to_string(size) + "-" +
                             std::to_string(uint64_t(time.time_since_epoch().count())) +
                             (SndwHaveEncoder() ? "" : "-silent") + ".bin";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with(prefix) && file.ends_with(".bin") && file != name)
            fs::remove(entry.path(), error);
    }
    return (fs::path(dir) / name).string();
}

bool RealmCacheWrite(const std::string& path, const CFcServer& server) {
    std::vector<uint8_t> out;
    RealmCachePut(out, REALM_CACHE_MAGIC);
    RealmCachePut(out, REALM_CACHE_VERSION);
    RealmCachePut(out, uint32_t(server.m_files.size()));
    for (const auto& [id, content] : server.m_files) {
        RealmCachePut(out, id);
        RealmCachePut(out, uint32_t(content.size()));
        out.insert(out.end(), content.begin(), content.end());
    }
    RealmCachePut(out, uint32_t(server.CodedForms().size()));
    for (const auto& [key, coded] : server.CodedForms()) {
        RealmCachePut(out, key.first);
        RealmCachePut(out, key.second);
        RealmCachePut(out, uint32_t(coded.size()));
        out.insert(out.end(), coded.begin(), coded.end());
    }
    RealmCachePut(out, CrcCompute(0, out.data(), out.size()));
    // Written beside it and renamed over it: a reader sees the old file or the new one, whole.
    const std::string part = path + "." + std::to_string(getpid());
    FILE* file = fopen(part.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(out.data(), 1, out.size(), file) == out.size();
    if (fclose(file) == 0 && written && rename(part.c_str(), path.c_str()) == 0)
        return true;
    remove(part.c_str());
    return false;
}

bool RealmCacheRead(const std::string& path, CFcServer& server) {
    const std::vector<uint8_t> in = RealmReadFile(path);
    if (in.size() < 20 ||
        CrcCompute(0, in.data(), in.size() - 4) != BytesGetLe32(in.data() + in.size() - 4))
        return false;
    const size_t end = in.size() - 4;
    size_t at = 0;
    const auto word = [&](uint32_t* value) {
        if (end - at < 4)
            return false;
        *value = BytesGetLe32(in.data() + at);
        at += 4;
        return true;
    };
    const auto bytes = [&](std::vector<uint8_t>* content) {
        uint32_t size = 0;
        if (!word(&size) || end - at < size)
            return false;
        content->assign(in.begin() + ptrdiff_t(at), in.begin() + ptrdiff_t(at + size));
        at += size;
        return true;
    };
    uint32_t magic = 0, version = 0, files = 0, codedForms = 0;
    if (!word(&magic) || magic != REALM_CACHE_MAGIC || !word(&version) ||
        version != REALM_CACHE_VERSION || !word(&files))
        return false;
    std::map<uint32_t, std::vector<uint8_t>> content;
    for (uint32_t i = 0; i < files; ++i) {
        uint32_t id = 0;
        if (!word(&id) || !bytes(&content[id]))
            return false;
    }
    if (!word(&codedForms))
        return false;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> coded;
    for (uint32_t i = 0; i < codedForms; ++i) {
        uint32_t id = 0, base = 0;
        if (!word(&id) || !word(&base) || !bytes(&coded[{id, base}]) || !content.count(id) ||
            (base && !content.count(base)))
            return false;
    }
    if (at != end)
        return false;
    for (auto& [id, file] : content)
        server.AddFile(id, std::move(file));
    for (auto& [key, form] : coded)
        server.AddCoded(key.first, key.second, std::move(form));
    return true;
}

static void RealmServe(CFcServer& server);

struct CRealm::Impl {
    RealmOptions options;
    // The coded forms the cache held: more when the realm ends, and the cache is written again.
    size_t codedCached = 0;
    bool cached = false;
    CFcServer server{0x7F000001, FCSRV_PORT_MAIN};
    int listenFd = -1;
    uint16_t port = 0;
    std::map<FcServerConn*, int> sockets;
    uint32_t announced = 0;
    uint32_t ownProgramId = 0;
    std::string error;
};

CRealm::CRealm(const RealmOptions& options) : m_impl(new Impl) {
    Impl& im = *m_impl;
    im.options = options;
    im.ownProgramId = ConstGetProgramFileId();
    im.announced = options.programFileId ? options.programFileId : im.ownProgramId;

    if (!options.cacheFile.empty() && RealmCacheRead(options.cacheFile, im.server)) {
        im.cached = true;
        im.codedCached = im.server.CodedForms().size();
    } else {
        RealmServe(im.server);
    }
    if (!options.programImage.empty()) {
        std::vector<uint8_t> image = RealmReadProgram(options.programImage, &im.error);
        if (!image.empty())
            im.server.AddFile(im.announced, std::move(image));
    }
    im.server.SetHello(REALM_DEP_FILE_ID, im.announced);
    // The program image goes out stored: compressing it would hold every other client up for
    // seconds, long enough on a busy machine for them to give the realm up.
    im.server.m_storeAbove = 8u << 20;
    im.server.m_output = [this](FcServerConn* conn, const uint8_t* data, uint32_t bytes) {
        auto it = m_impl->sockets.find(conn);
        if (it == m_impl->sockets.end() || !conn->open)
            return;
        while (bytes) {
            ssize_t sent = send(it->second, data, bytes, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0) {
                conn->open = false;   // the client went away; its socket is closed by Run
                return;
            }
            data += sent;
            bytes -= uint32_t(sent);
        }
    };
}

// Every file the realm serves, made in code, with the dependency table that lists them.
static void RealmServe(CFcServer& server) {
    std::vector<uint32_t> dep = {0};
    for (const auto& [baseId, needs] : RealmTable()) {
        dep.push_back(RealmFileId(baseId));
        dep.push_back(baseId);
        dep.insert(dep.end(), needs.begin(), needs.end());
        dep.push_back(0);
        server.AddFile(RealmFileId(baseId), RealmContent(baseId));
    }
    std::set<uint32_t> known;
    for (const auto& [baseId, needs] : RealmTable())
        known.insert(baseId);
    // The client reads these by their archive file ids: each is stored under its base id.
    for (uint32_t baseId : RealmUiShellBaseIds()) {
        known.insert(baseId);
        dep.insert(dep.end(), {baseId, baseId, 0});
        server.AddFile(baseId, RealmUiShellContent(baseId));
    }
    for (uint32_t fileId : RealmFontFileIds()) {
        const uint32_t baseId = fileId - RealmFileId(0);
        known.insert(baseId);
        dep.insert(dep.end(), {fileId, baseId, 0});
        server.AddFile(fileId, RealmFontContent(fileId));
    }
    // A string file is asked for by its file id, which is its own base id.
    for (uint32_t fileId : RealmStringFileIds()) {
        known.insert(fileId);
        dep.insert(dep.end(), {fileId, fileId, 0});
        server.AddFile(fileId, RealmStringContent(fileId));
    }
    RealmAddUiArt(server, dep, known);
    RealmAddModels(server, dep, known);
    RealmAddComposite(server, dep, known);
    RealmAddSounds(server, dep, known);
    RealmAddWater(server, dep, known);
    RealmAddEnvironment(server, dep, known);
    known.insert(REALM_MAP_FILE_ID);
    dep.insert(dep.end(), {REALM_MAP_FILE_ID, REALM_MAP_FILE_ID, 0});
    server.AddFile(REALM_MAP_FILE_ID, RealmMapContent());
    // The map's tile textures, served plain: the downloader's hook bloats each once.
    for (uint32_t fileId : RealmMapTileFileIds()) {
        known.insert(fileId);
        dep.insert(dep.end(), {fileId, fileId, 0});
        server.AddFile(fileId, RealmMapTileContent(fileId));
    }
    // The rest of the client's manifests: small files without dependencies.
    for (uint32_t manifest = 0; manifest < CONST_MANIFESTS; ++manifest) {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGetFiles(manifest, &count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!known.insert(ids[i]).second)
                continue;
            dep.insert(dep.end(), {RealmFileId(ids[i]), ids[i], 0});
            std::string text = "realm manifest file " + std::to_string(ids[i]) + "\n";
            server.AddFile(RealmFileId(ids[i]), std::vector<uint8_t>(text.begin(), text.end()));
        }
    }
    server.AddFile(REALM_DEP_FILE_ID, RealmWords(dep));
}

CRealm::~CRealm() {
    const Impl& im = *m_impl;
    if (!im.options.cacheFile.empty() && im.options.programImage.empty() &&
        (!im.cached || im.server.CodedForms().size() > im.codedCached))
        (void)RealmCacheWrite(im.options.cacheFile, im.server);
    for (auto& [conn, fd] : m_impl->sockets)
        close(fd);
    if (m_impl->listenFd >= 0)
        close(m_impl->listenFd);
    delete m_impl;
}

const std::string& CRealm::Error() const {
    return m_impl->error;
}

bool CRealm::Listen() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_impl->options.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return false;
    }
    socklen_t length = sizeof(addr);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        return false;
    }
    m_impl->listenFd = fd;
    m_impl->port = ntohs(addr.sin_port);
    return true;
}

uint16_t CRealm::Port() const {
    return m_impl->port;
}

void CRealm::Run(const std::atomic<bool>& stop) {
    Impl& im = *m_impl;
    while (!stop.load()) {
        std::vector<pollfd> fds = {{im.listenFd, POLLIN, 0}};
        std::vector<FcServerConn*> conns;
        for (auto& [conn, fd] : im.sockets) {
            fds.push_back({fd, POLLIN, 0});
            conns.push_back(conn);
        }
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            int client = accept4(im.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                int on = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                // A client that already fetched the new program gets the build's own id: the
                // update chain ends there.
                if (im.options.updateOnce && m_programsSent.load())
                    im.server.SetHello(REALM_DEP_FILE_ID, im.ownProgramId);
                im.server.m_conns.push_back(std::make_unique<FcServerConn>());
                FcServerConn* conn = im.server.m_conns.back().get();
                conn->id = uint32_t(im.server.m_conns.size());
                im.sockets[conn] = client;
                ++m_connections;
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            FcServerConn* conn = conns[i - 1];
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            uint8_t buffer[16384];
            ssize_t got = recv(fds[i].fd, buffer, sizeof(buffer), 0);
            if (got > 0) {
                size_t before = im.server.m_sent.size();
                im.server.OnBytes(conn, buffer, uint32_t(got));
                for (size_t k = before; k < im.server.m_sent.size(); ++k) {
                    if (im.server.m_sent[k].first == im.announced &&
                        im.announced != im.ownProgramId)
                        ++m_programsSent;
                }
            }
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN) || !conn->open) {
                conn->open = false;
                close(fds[i].fd);
                im.sockets.erase(conn);
            }
        }
    }
}
