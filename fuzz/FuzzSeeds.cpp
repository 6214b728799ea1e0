// fuzz_seeds <folder>: writes the starting corpus of every fuzz target into <folder>/<target>/,
// each input made by the program's own writers (the compressor, the chunk writer, the profile
// saver, the message packer and cipher, the loopback file server, the archive engine, the
// preference record builder, the picture encoder, the material block writer, the character
// summary packer, the image writers, the vertex shader generator, the back end's shader chunk
// writer, the model writer, the path writer, the cinematic script assembler, and the realm's
// cinematic and gate).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/compress/Cmp.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Mem.h"
#include "base/services/Chunk.h"
#include "base/services/Profile.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "tools/amat/AmatShader.h"
#include "engine/gr/fnt/FontDefaultData.h"
#include "engine/agent/AgentChannel.h"
#include "engine/agent/AgentRecords.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/Map.h"
#include "engine/map/sight/tests/SightWriter.h"
#include "fuzz/FuzzArcDisk.h"
#include "fuzz/FuzzFcShared.h"
#include "fuzz/FuzzPrefStore.h"
#include "fuzz/FuzzUtil.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/FcSrv.h"
#include "net/filecli/srv/FcServer.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliInt.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/download/DnCtl.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "tools/amat/AmatWriter.h"
#include "tools/cine/CineAsm.h"
#include "tools/atex/AtexTool.h"
#include "tools/explored/ExploredWriter.h"
#include "tools/ini/IniWriter.h"
#include "tools/map/MapChunkWriter.h"
#include "tools/map/MapWaterWriter.h"
#include "engine/map/props/Props.h"
#include "tools/map/MapWriter.h"
#include "tools/map/PropsWriter.h"
#include "tools/map/PathWriter.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelRealm.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmGate.h"
#include "tools/sndscript/SndScriptAsm.h"
#include "tools/strings/StringGen.h"
#include "engine/map/MapFile.h"
#include "engine/map/MapInt.h"
#include "engine/map/services/MsProgress.h"
#include "qv/comm/CommCli.h"
#include "qv/composite/CpsData.h"
#include "qv/item/ItemCli.h"
#include "tools/amet/AmetWriter.h"
#include "tools/composite/CompositeTool.h"
#include "tools/model/ModelComposite.h"
#include "tools/sound/SoundRealm.h"
#include "tools/sound/SoundWriter.h"
#include "tools/map/ZonesWriter.h"
#include "tools/realm/RealmWater.h"

using Bytes = std::vector<uint8_t>;

static std::filesystem::path s_root;

static void SeedWrite(const char* target, const std::string& name, const Bytes& bytes) {
    std::filesystem::path folder = s_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

static void SeedPut16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

static void SeedPut32(Bytes& out, uint32_t value) {
    SeedPut16(out, value);
    SeedPut16(out, value >> 16);
}

static Bytes SeedUtf16(const std::u16string& text) {
    Bytes out;
    for (char16_t ch : text)
        SeedPut16(out, ch);
    return out;
}

// Sample payloads: text, runs, small values, and a varied pattern.
static std::vector<Bytes> SeedPayloads() {
    std::vector<Bytes> payloads;
    const char* text = "The quick brown fox jumps over the lazy dog. The quick brown fox again. ";
    Bytes prose;
    for (int i = 0; i < 20; ++i)
        prose.insert(prose.end(), text, text + strlen(text));
    payloads.push_back(prose);
    payloads.push_back(Bytes(3000, 0));
    Bytes small(5000);
    uint32_t seed = 7;
    for (uint8_t& b : small) {
        seed = seed * 1103515245 + 12345;
        b = uint8_t((seed >> 16) & 15);
    }
    payloads.push_back(small);
    Bytes varied(700);
    for (size_t i = 0; i < varied.size(); ++i)
        varied[i] = uint8_t(i * 7 + i / 13);
    payloads.push_back(varied);
    return payloads;
}

static void SeedCmp() {
    uint32_t index = 0;
    std::vector<Bytes> payloads = SeedPayloads();
    for (const Bytes& payload : payloads) {
        // The old version: the same data with a few bytes changed and a piece cut out.
        Bytes old = payload;
        for (size_t i = 0; i < old.size(); i += 97)
            old[i] ^= 0x5A;
        old.erase(old.begin() + ptrdiff_t(old.size() / 3),
                  old.begin() + ptrdiff_t(old.size() / 3 + 20));
        for (bool delta : {false, true}) {
            Bytes coded(payload.size());
            uint32_t codedBytes = 0;
            CmpCompress(coded.data(), &codedBytes, payload.data(), uint32_t(payload.size()),
                        delta ? old.data() : nullptr, delta ? uint32_t(old.size()) : 0, 0);
            if (codedBytes >= payload.size())
                continue;   // a stored copy: nothing for the decoder
            Bytes seed;
            SeedPut32(seed, uint32_t(payload.size()) - 1);
            SeedPut32(seed, delta ? uint32_t(old.size()) : 0);
            if (delta)
                seed.insert(seed.end(), old.begin(), old.end());
            seed.insert(seed.end(), coded.begin(), coded.begin() + codedBytes);
            SeedWrite("cmp", "block" + std::to_string(index++), seed);
        }
    }
}

static Bytes SeedRiff(uint8_t type, const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& [id, data] : chunks) {
        TArray<uint8_t>* out = RiffChunkBeginWrite(riff, id);
        for (uint8_t b : data)
            out->Add(b);
        RiffChunkEndWrite(riff, id);
    }
    TArray<uint8_t> written;
    RiffWrite(riff, &written);
    HandleRelease(riff);
    return Bytes(written.Ptr(), written.Ptr() + written.Count());
}

static void SeedChunk() {
    // The chunk types of the expansion hook: stored, map, model, model in steps.
    for (uint8_t type : {8, 3, 2, 5}) {
        Bytes image = SeedRiff(type, {{1, Bytes(16, 1)}, {2, SeedPayloads()[3]}, {7, {1, 2, 3}}});
        image.insert(image.begin(), 0);   // open flags
        SeedWrite("chunk", "type" + std::to_string(type), image);
    }
    Bytes flagged = SeedRiff(8, {{0x100, Bytes(40, 9)}});
    flagged.insert(flagged.begin(), RIFF_CREATE_WRITE);
    SeedWrite("chunk", "write", flagged);
    for (const char* tag : {"ATEX", "ATTX"}) {
        Bytes image = {0};
        image.insert(image.end(), tag, tag + 4);
        image.insert(image.end(), 60, 0x33);
        SeedWrite("chunk", tag, image);
    }
}

static void SeedProfile() {
    const std::u16string& scratch = FuzzSetUp();
    std::u16string path = scratch + u"seed.ini";
    struct Value {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        uint32_t index;
    };
    const std::vector<std::vector<Value>> profiles = {
        {{u"Prefs", u"Volume", u"80", 0},
         {u"Prefs", u"Name", u"a b \"c\"", 0},
         {u"Window", u"Rect", u"0x10", 0},
         {u"Window", u"Rect", u"-3.5e2", 2}},
        {{u"A", u"K", u"; not a comment", 0}, {u"B", u"[x]", u"=", 1}, {u"b", u"k2", u"", 0}},
    };
    uint32_t index = 0;
    for (const auto& values : profiles) {
        HProfile profile = ProfileCreate();
        for (const Value& v : values)
            ProfileSetString(profile, v.section, v.key, v.value, v.index);
        ProfileSetUnsigned(profile, u"Numbers", u"Count", 4000000000u, 0);
        ASSERT(ProfileSave(profile, path.c_str()));
        HandleRelease(profile);
        std::string posix;
        for (char16_t ch : path.substr(2))
            posix += ch == u'\\' ? '/' : char(ch);
        std::ifstream in(posix, std::ios::binary);
        SeedWrite("profile", "saved" + std::to_string(index++),
                  Bytes(std::istreambuf_iterator<char>(in), {}));
    }
    // Text without a byte-order mark is read in the ANSI code page.
    const char* ansi = "[Section]\r\nKey=Value\r\nList=1\r\nList=2\r\n";
    SeedWrite("profile", "ansi", Bytes(ansi, ansi + strlen(ansi)));
}

static void SeedCmdLine() {
    struct Case {
        const char16_t* line;
        const char16_t* file;
    };
    const Case cases[] = {
        {u"-flag +on /int=-5 -uint:7 -float 1.5 -str \"a b\" positional 3", u""},
        {u"/str=x @@ xtra", u"-flag -int 12 \"-Case\"=Y"},
        {u"-on- required @@", u"@@"},
        {u"", u""},
    };
    uint32_t index = 0;
    for (const Case& c : cases) {
        Bytes line = SeedUtf16(c.line);
        Bytes seed;
        SeedPut16(seed, uint32_t(line.size()));
        seed.insert(seed.end(), line.begin(), line.end());
        Bytes file = {0xFF, 0xFE};
        Bytes text = SeedUtf16(c.file);
        file.insert(file.end(), text.begin(), text.end());
        seed.insert(seed.end(), file.begin(), file.end());
        SeedWrite("cmdline", "line" + std::to_string(index++), seed);
    }
}

// A server message of this definition, packed with small values: a count field announces one
// element, a structure array one item.
static Bytes SeedServerMessage(const uint32_t* cmds, uint32_t count) {
    static const uint8_t zeros[8192] = {1, 2, 3};
    std::vector<uintptr_t> args = {cmds[0]};
    uint32_t lastCount = 0;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
        switch (type) {
            case MSG_FIELD_WORD0:
            case MSG_FIELD_WORD:
                args.push_back(5);
                break;
            case MSG_FIELD_WORD2:
            case MSG_FIELD_WORD3:
                for (uint32_t w = 0; w < type; ++w)
                    args.push_back(w + 1);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                args.push_back(1);
                break;
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_ALT:
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT:
                args.push_back(uintptr_t(zeros));
                break;
            case MSG_FIELD_STRING:
                args.push_back(uintptr_t(u"N"));   // fits the smallest slot
                break;
            case MSG_FIELD_VAR_COUNT:
                lastCount = std::min<uint32_t>(4, MSG_FIELD_COUNT_GET(cmds[i]));
                args.push_back(lastCount);
                break;
            case MSG_FIELD_STRUCT:
                args.push_back(1);
                break;
        }
    }
    Bytes wire;
    MsgPackArgs(cmds, count, args.data(), uint32_t(args.size()), wire);
    wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // server messages go without the flag
    return wire;
}

static void SeedMsg() {
    using FGetDef = const uint32_t* (*)(uint32_t id, uint32_t * count);
    const std::pair<const char*, FGetDef> channels[] = {{"auth", GcAuthGetMsgDef},
                                                        {"game", GcGameGetMsgDef}};
    uint8_t channelByte = 0;
    for (const auto& [name, getDef] : channels) {
        Bytes all = {channelByte, 255};
        for (uint32_t id = 0; id < 64; ++id) {
            uint32_t count = 0;
            const uint32_t* cmds = getDef(id, &count);
            if (!cmds)
                continue;
            Bytes wire = SeedServerMessage(cmds, count);
            Bytes one = {channelByte, 6};   // fed in pieces of 7 bytes
            one.insert(one.end(), wire.begin(), wire.end());
            SeedWrite("msg", std::string(name) + std::to_string(id), one);
            all.insert(all.end(), wire.begin(), wire.end());
        }
        SeedWrite("msg", std::string(name) + "-all", all);
        ++channelByte;
    }

    // The handshake: the server's key, then game messages encrypted with it (the agreed part of
    // the key is zero without a key-exchange record); and a refusal.
    uint8_t key[MSGCONN_KEY_BYTES];
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
        key[i] = uint8_t(0x30 + i);
    Bytes clear;
    for (uint32_t id = 0; id < 64; ++id) {
        uint32_t count = 0;
        if (const uint32_t* cmds = GcGameGetMsgDef(id, &count)) {
            Bytes wire = SeedServerMessage(cmds, count);
            clear.insert(clear.end(), wire.begin(), wire.end());
        }
    }
    MsgCipher cipher;
    MsgCipherInit(&cipher, key, MSGCONN_KEY_BYTES);
    Bytes encrypted(clear.size());
    MsgCipherProcess(&cipher, encrypted.data(), clear.data(), uint32_t(clear.size()));
    Bytes accepted = {255, MSGCONN_HS_SERVER_KEY, MSGCONN_SERVER_KEY_MSG_BYTES};
    accepted.insert(accepted.end(), key, key + MSGCONN_KEY_BYTES);
    accepted.insert(accepted.end(), encrypted.begin(), encrypted.end());
    SeedWrite("handshake", "accepted", accepted);
    SeedWrite("handshake", "refused", {2, MSGCONN_HS_REFUSE, 8, 7, 0, 0, 0, 0xAA, 0xBB});
}

static void SeedFcSrv() {
    static const FcSrvClientProcs procs = {
        [](uint32_t, uint32_t, uint32_t) {},
        [](uint32_t, uint32_t, uint32_t, uint32_t, void* data) {
            MemFree(data);
            return 1;
        },
        [](uint32_t) {},
    };
    uint32_t index = 0;
    for (const Bytes& payload : SeedPayloads()) {
        FcSrvSetClient(&procs);
        Bytes stream = {255};
        {
            CFcLoopbackNet net;
            CFcServer* server = net.AddServer(FUZZ_FCSRV_IPV4, FCSRV_PORT_MAIN);
            server->SetHello(0x2001, 0x3001, 0, 0x55);
            server->AddFile(FUZZ_FCSRV_FILE_ID, payload);
            server->m_chunkBytes = index % 2 ? 4000 : 300;
            net.SetLookup(0, {FUZZ_FCSRV_IPV4});
            FcSrvInit(0);
            net.Pump();
            // What the server says after its hello, as the target feeds it.
            server->m_output = [&](FcServerConn* conn, const uint8_t* data, uint32_t bytes) {
                stream.insert(stream.end(), data, data + bytes);
                net.Deliver(conn, data, bytes);
            };
            const FcSrvRequest request = {FUZZ_FCSRV_FILE_ID, 0};
            FcSrvSendRequests(1, &request);
            net.Pump();
            FcSrvShutdown();
        }
        FcSrvSetClient(nullptr);
        SeedWrite("fcsrv", "file" + std::to_string(index++), stream);
    }
}

// The table as the file servers send it: 0, then {file id, base id, dependencies, 0}.
static Bytes SeedDepTable(const std::vector<std::vector<uint32_t>>& records) {
    Bytes out;
    SeedPut32(out, 0);
    for (const auto& record : records) {
        for (uint32_t word : record)
            SeedPut32(out, word);
        SeedPut32(out, 0);
    }
    return out;
}

static void SeedFcDep() {
    SeedWrite("fcdep", "chain",
              SeedDepTable({{0x2001, 0x2000, 0x2100}, {0x2101, 0x2100, 0x2200}, {0x2201, 0x2200}}));
    SeedWrite("fcdep", "cycle", SeedDepTable({{0x11, 0x10, 0x20}, {0x21, 0x20, 0x10}}));
    SeedWrite("fcdep", "replaced", SeedDepTable({{0x31, 0x30}, {0x32, 0x30, 0x40}, {0x41, 0x40}}));
}

static void SeedPref() {
    CFuzzPrefStore& store = FuzzPrefStore();
    for (bool changed : {false, true}) {
        store.Reset();
        if (changed) {
            for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
                store.flags[pref] = pref & 1;
            for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
                store.codes[pref] = pref % 3;
            for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
                memcpy(store.strings[pref], u"Text", 10);
            store.keys[3] = 0x41;
        }
        for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
            TArray<uint8_t> record;
            PrefDataBuild(location, FuzzPrefOps(), &record);
            Bytes seed = {uint8_t(location == PREF_LOCATION_CHAR)};
            seed.insert(seed.end(), record.Ptr(), record.Ptr() + record.Count());
            SeedWrite("pref",
                      std::string(location == PREF_LOCATION_CHAR ? "char" : "acct") +
                          (changed ? "-changed" : "-default"),
                      seed);
        }
    }
}

static void SeedToken() {
    const char* inputs[] = {
        "\x05"
        "help\nhelpme\nquit\nq\nWHO\n/help me quit who now",
        "\x02"
        "abc\nab\nabcabc ab a b",
        "\x00"
        "search text & more %20 +plus",
    };
    uint32_t index = 0;
    for (const char* input : inputs)
        SeedWrite("token", "table" + std::to_string(index++),
                  Bytes(input, input + 1 + strlen(input + 1)));
}

static void SeedCoded() {
    const char16_t* nested = TextEncodeParams(7, 1, 2u, 0);
    const char16_t* strings[] = {
        TextEncode(100297),
        TextEncodeParams(1234, 1, 5u, 7, u"a[b", 10, nested, 0),
        TextConcatParams(TextEncodeParams(40000, 13, 9u, 0), 12, 12, TextConcat(nested, 8), 0),
        TextConcatCoded(u"", TextEncodeParams(3, 8, u"", 14, 4294967295u, 0)),
    };
    uint32_t index = 0;
    for (const char16_t* coded : strings) {
        Bytes seed;
        for (uint32_t i = 0; i < TextCodedWords(coded); ++i)
            SeedPut16(seed, coded[i]);
        SeedWrite("coded", "string" + std::to_string(index++), seed);
    }
    TextRecycleBuffers();
}

// {u64 key, u16 string index, file}: the project's first file, one with a keyed entry read under
// its key, and one with a damaged entry.
static void SeedStrFile() {
    struct Seed {
        const char* name;
        uint64_t key;
        uint32_t file;
        uint32_t index;
        std::vector<StringGenText> texts;
        std::map<uint32_t, EStringGenDamage> damaged;
    };
    const Seed seeds[] = {
        {"texts", 0, 0, STRING_ID_GOLD, StringGenLanguageTexts(0), {}},
        {"keyed", 99, 0, 5, {{5, u"under a key %str1%", 99}, {6, u"plain"}}, {}},
        {"damaged", 0, 0, 3, {{3, u"before"}, {9, u"after"}}, {{7, STRING_GEN_WIDTH_ZERO}}},
    };
    for (const Seed& seed : seeds) {
        Bytes input;
        SeedPut32(input, uint32_t(seed.key));
        SeedPut32(input, uint32_t(seed.key >> 32));
        SeedPut16(input, seed.index);
        Bytes file = StringGenFile(seed.file, seed.texts, seed.damaged);
        input.insert(input.end(), file.begin(), file.end());
        SeedWrite("strfile", seed.name, input);
    }
}

static void SeedImage() {
    for (uint32_t kind = 0; kind < DN_IMAGES; ++kind) {
        const DnImage& image = DnImageGet(EDnImage(kind));
        Bytes coded(image.bytes);
        uint32_t codedBytes = 0;
        CmpCompress(coded.data(), &codedBytes, image.blocks, image.bytes, nullptr, 0, 0);
        Bytes seed = {0};
        SeedPut16(seed, image.width);
        SeedPut16(seed, image.height);
        seed.insert(seed.end(), coded.begin(), coded.begin() + codedBytes);
        SeedWrite("image", "picture" + std::to_string(kind), seed);
    }
}

static void SeedMaterial() {
    // {texture count, transform count, stage limit} and a block the writer makes.
    struct Seed {
        const char* name;
        uint8_t textures, transforms, stageLimit;
        AmatBlock block;
    };
    AmatBlock layers;
    layers.header = {2, 2, 1, 4, 0x80 | 0x2, 0, {0x1, 0x3, 0x3, 0x3}};
    layers.layers = {{0, 0, 0, 0x400, 0}, {12, 1, -1, 0x1 | 0x4, 1}, {15, -1, -1, 0x800, 1}};
    layers.shaderData = {1, 2, 3, 4, 5, 6, 7, 8};
    AmatBlock single;
    single.header = {1, 1, 0, 12, 0, 0, {1, 1, 1, 1}};
    single.layers = {{6, 0, -1, 0x20000, 0}};
    AmatBlock adds = single;
    adds.layers = {{0, 0, -1, 0, 0}, {3, 0, -1, 0, 0}, {3, -2, -1, 0x4000, 0}};
    const Seed seeds[] = {
        {"layers", 2, 1, 8, layers},
        {"one-stage", 2, 1, 2, layers},
        {"single", 1, 0, 4, single},
        {"adds", 1, 0, 3, adds},
    };
    for (const Seed& seed : seeds) {
        Bytes input = {seed.textures, seed.transforms, uint8_t(seed.stageLimit - 1)};
        Bytes block = AmatWrite(seed.block);
        input.insert(input.end(), block.begin(), block.end());
        SeedWrite("material", seed.name, input);
    }
}

static void SeedArchive() {
    const std::vector<Bytes> payloads = SeedPayloads();
    // 0: empty; 1: files and links; 2: the same after deletes and a rewrite.
    for (uint32_t variant = 0; variant < 3; ++variant) {
        CFuzzArcDisk disk({});
        ASSERT(disk.Open(true));
        disk.Pump();
        if (variant) {
            uint32_t entry;
            for (uint32_t i = 0; i < payloads.size(); ++i) {
                const Bytes& data = payloads[i];
                ASSERT(ArchiveWriteStream(disk.Mgr(), 10 + i, uint8_t(i % 2 ? 255 : 0), &entry,
                                          data.data(), uint32_t(data.size()), i % 2 ? 12 : 0));
            }
            ASSERT(ArchiveLinkFile(disk.Mgr(), 100, 10));
            ASSERT(ArchiveLinkFile(disk.Mgr(), 0x80000000u | 11, 11));
            disk.Pump();
            if (variant == 2) {
                (void)ArchiveDeleteFile(disk.Mgr(), 12);
                ASSERT(ArchiveWriteStream(disk.Mgr(), 10, 0, &entry, payloads[0].data(), 100, 0));
                disk.Pump();
            }
        }
        disk.Close();
        SeedWrite("archive", "image" + std::to_string(variant), disk.Image());
    }
}

// The built-in font as a range file: whole, cut short, and with its first glyph's type damaged.
static void SeedFont() {
    uint32_t first, bytes, cellWidth, cellHeight;
    const uint8_t* data = FontDefaultData(&first, &bytes, &cellWidth, &cellHeight);
    for (uint32_t variant = 0; variant < 3; ++variant) {
        Bytes input;
        SeedPut16(input, first);
        input.push_back(uint8_t(variant * 3));   // clip column
        input.push_back(uint8_t(variant * 5));   // clip row
        input.insert(input.end(), data, data + (variant == 1 ? bytes / 2 : bytes));
        if (variant == 2)
            input[6] = uint8_t((input[6] & 0xF0) | 0x05);   // the first glyph's type nibble
        SeedWrite("font", "default" + std::to_string(variant), input);
    }
}

// ---- The text fix-up pass, the markup language and UI form files ----

// {u8 language index, u8 flags, u32 number, u16 template characters, template, text, 0xFFFF,
// segment}: the project's texts with markers or placeholders, in the languages with rules.
static void SeedFixup() {
    const uint32_t languages[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};   // as the target's
    const std::pair<const char16_t*, const char16_t*> fills[] = {
        {u"apple", u" [an] owl[s]"}, {u"Hund", u" 1[sep]000[plur]"}, {u"\uCC45", u""}};
    uint32_t index = 0;
    for (uint32_t slot = 0; slot < std::size(languages); ++slot) {
        uint32_t taken = 0;
        for (const StringGenText& text : StringGenLanguageTexts(languages[slot])) {
            if (text.key || text.text.find_first_of(u"[%") == std::u16string::npos)
                continue;
            if (taken++ == 4)
                break;
            const auto& [fill, segment] = fills[taken % std::size(fills)];
            Bytes seed = {uint8_t(slot), uint8_t(taken & 3)};
            SeedPut32(seed, taken == 2 ? 1234567 : taken);
            SeedPut16(seed, uint32_t(text.text.size()));
            for (const std::u16string& part :
                 {text.text, std::u16string(fill) + u'\uFFFF' + segment}) {
                Bytes utf16 = SeedUtf16(part);
                seed.insert(seed.end(), utf16.begin(), utf16.end());
            }
            SeedWrite("fixup", "text" + std::to_string(index++), seed);
        }
    }
}

// {u8 width / 2, u8 styles, text}: the project's texts with markup, and every tag and parameter.
static void SeedMarkup() {
    std::vector<std::u16string> texts = {
        u"<b>Bold</b> <u>under</u> <s>struck</s> <c=#FF8000>orange</c> <c=@Quest>quest</c>",
        u"<font=$Title>Title</font><br>line<brx>line and a half<p>paragraph <font=1>one</font>",
        u"<a=3 color=#00FF00 hoverColor=0xFF0000FF text=target>a link that runs over more than "
        u"one line of the control</a> and <a>one without an id</a>",
        u"<indent>in<li>one</li><li size=(6,6)>two</li></indent> out",
        u"<img=1 size=(16,16) halign=right consumeV=1 textFlow=0>beside <img=0 size=(8,8) "
        u"artSize=(16,16) viewPos=(4,4) viewSize=(8,8) halign=center>under",
        u"<a=1><img=0 size=(12,12) halign=left>anchored</a> <img fileId=100 size=(4,4)>",
        u"<quote=5><b>x</b> <quote>the rest <b>is text",
        u"<c=1,234>separated</c> <unknown tag> <b size=(1)> <img size=(1,2,3)> <c=#12>",
    };
    for (const StringGenText& text : StringGenLanguageTexts(0))
        if (!text.key && text.text.find(u'<') != std::u16string::npos)
            texts.push_back(text.text);
    uint32_t index = 0;
    for (const std::u16string& text : texts) {
        Bytes seed = {uint8_t(60 + 40 * (index % 3)), uint8_t(index % 8)};
        Bytes utf16 = SeedUtf16(text);
        seed.insert(seed.end(), utf16.begin(), utf16.end());
        SeedWrite("markup", "text" + std::to_string(index++), seed);
    }
}

// The realm's form file, and forms of every anchoring written by the same writer.
static void SeedForm() {
    SeedWrite("form", "realm", IniFormsFile());
    CIniWriter file;
    bool added = file.Add(u"Dialog", u"DefSize", {u"400", u"300"});
    const std::vector<std::vector<std::u16string>> controls = {
        {u"Ok", u"10", u"10", u"80", u"20", u"BR"},
        {u"List", u"5", u"5", u"100", u"100", u"LTRB"},
        {u"Tip", u"0", u"0", u"50", u"50", u"S"},
        {u"Middle", u"-4", u"3", u"30", u"30", u""},
        {u"Title", u"0", u"0", u"0", u"0", u"LT"},
        {u"Sized", u"1", u"2", u"3", u"4", u"LT", u"8", u"9"},
    };
    for (const auto& control : controls)
        added = file.Add(u"Dialog", control[0], {control.begin() + 1, control.end()}) && added;
    added = file.Add(u"NoSize", u"Right", {u"0", u"0", u"10", u"10", u"R"}) && added;
    added = file.Add(u"Wide", u"DefSize", {u"70000", u"10"}) && added;
    added = file.Add(u"Range", u"Far", {u"-40000", u"0", u"70000", u"1", u"T"}) && added;
    ASSERT(added);
    SeedWrite("form", "anchors", file.Bytes());
}

// ---- end of the fix-up, markup and form block ----
// ---- The character and mission clients ----

// The character summary as the character list carries it, at each component count.
static void SeedCharSummary() {
    for (uint32_t count = 0; count <= CHAR_SUMMARY_COMPONENTS; ++count) {
        CharSummaryData summary = {};
        summary.word0 = 0x00700005;
        summary.nibble1 = 3;
        for (uint32_t i = 0; i < 4; ++i)
            summary.words[i] = 11 * (i + 1);
        summary.componentCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            summary.compositeId[i] = 100 + i;
            summary.color[i] = 200 + i;
            summary.extra[i] = 0x10 + i;
        }
        summary.bits5 = 20;
        summary.word16 = 0x1234;
        summary.word32 = 0x6E657762;
        summary.flagA = count & 1;
        summary.nibble4 = 7;
        summary.flagB = 1;
        TArray<uint8_t> packed;
        MissionCliCharSummaryPack(summary, &packed);
        SeedWrite("charsummary", "components" + std::to_string(count),
                  Bytes(packed.Ptr(), packed.Ptr() + packed.Count()));
    }
}

// Every receive definition that the registration adds to the game channel, by id.
static std::vector<std::pair<uint32_t, std::vector<uint32_t>>> SeedGameDefs(
    void (*registerProc)()) {
    registerProc();
    uint32_t maxRecvBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &maxRecvBytes);
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> defs;
    for (uint32_t id = 0; id <= MSG_ID_MAX; ++id) {
        const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel, id);
        if (entry && entry->cmds)
            defs.push_back({id, std::vector<uint32_t>(entry->cmds, entry->cmds + entry->count)});
    }
    MsgChannelDecRef(channel);
    MsgChannelRelease(GC_PROTOCOL_GAME, 0);
    return defs;
}

// One seed per message, each after the target's own header, and one with all of them.
static void SeedGameMessages(const char* target, void (*registerProc)(), const Bytes& header,
                             bool (*skip)(uint32_t id)) {
    Bytes all = header;
    for (const auto& [id, cmds] : SeedGameDefs(registerProc)) {
        if (skip && skip(id))
            continue;
        Bytes wire = SeedServerMessage(cmds.data(), uint32_t(cmds.size()));
        Bytes one = header;
        one.insert(one.end(), wire.begin(), wire.end());
        SeedWrite(target, "msg" + std::to_string(id), one);
        all.insert(all.end(), wire.begin(), wire.end());
    }
    SeedWrite(target, "all", all);
}

static void SeedCharCli() {
    // Local player 7 in pieces of 7 bytes; agent 1 is that player, agent 2 a monster of class 3.
    const Bytes header = {7, 6, 7, 0x83, 0, 0};
    SeedGameMessages("charcli", CharCliRegisterMessages, header, nullptr);
    // An explored map as the writer sends it, then cells marked on it.
    std::vector<uint32_t> bits(64 * 48 / 32);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = i % 3 ? 0xFFFF00F0u * uint32_t(i) : 0;
    const auto data = ExploredEncode(64, 48, bits);
    ASSERT(data);
    Bytes map = header;
    for (const auto& record : ExploredMessages(64, 48, *data)) {
        const size_t at = map.size();
        map.resize(at + 2 + (record.size() - 1) * 4 - (record[0] == 137 ? 2 : 0));
        BytesPutLe16(&map[at], record[0]);
        uint8_t* out = &map[at + 2];
        for (size_t i = 1; i < record.size(); ++i) {
            const bool count = record[0] == 137 && i == 1;   // a u16 element count
            (count ? BytesPutLe16 : BytesPutLe32)(out, record[i]);
            out += count ? 2 : 4;
        }
    }
    for (const uint32_t xy : {0u, 63u, 0x1F0005u}) {
        const size_t at = map.size();
        map.resize(at + 10);
        BytesPutLe16(&map[at], 139);
        BytesPutLe32(&map[at + 2], xy & 0xFFFF);
        BytesPutLe32(&map[at + 6], xy >> 16);
    }
    SeedWrite("charcli", "explored", map);
}

static void SeedMissionCli() {
    SeedGameMessages("missioncli", MissionCliRegisterMessages, {6}, [](uint32_t id) {
        return id == MISSION_MSG_ERROR_REDIRECT || id == MISSION_MSG_REDIRECT;
    });
}

// One seed per agent message, and a scenario: the clock, three agents, moves toward each other
// and away, a teleport, a turn, flags, a removal and a clear-all, with time passing between.
static void SeedAgent() {
    SeedGameMessages("agent", AgentRegisterMessages, {15}, nullptr);
    AgentRegisterMessages();
    Bytes stream = {15};
    auto add = [&](const auto& record) {
        uint32_t count = 0;
        const uint32_t* cmds = AgentMsgGetDef(record.id, &count);
        std::vector<uint8_t> wire;
        MsgPackRecord(cmds, count, &record, AgentMsgGetRecordBytes(record.id), wire);
        wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // server messages go without the flag
        stream.insert(stream.end(), wire.begin(), wire.end());
    };
    add(AgentRecTimeSet(1000));
    for (uint32_t agent = 1; agent <= 3; ++agent) {
        AgentMsgCreate create = AgentRecCreate(agent, agent, float(agent) * 300, 100);
        create.flags = AGENT_FLAG_SOLID;
        create.boundingRadius = 20;
        add(create);
    }
    add(AgentRecMove(2, 0, 100));
    add(AgentRecMove(3, 2000, 100, 2));
    for (int i = 0; i < 20; ++i)
        add(AgentRecTime(100));
    add(AgentRecTeleport(2, -500, -500));
    add(AgentRecRotate(3, 1.5f, 2.0f));
    add(AgentRecValue(AGENT_MSG_FLAGS, 3, AGENT_FLAG_INVISIBLE));
    add(AgentRecMaxSpeed(2, 0));
    add(AgentRecAgent(AGENT_MSG_REMOVE, 3));
    add(AgentRecTime(2000));
    add(AgentRecValue(AGENT_MSG_SERVER_EVENT, 0, 0));
    SeedWrite("agent", "scenario", stream);
    MsgChannelRelease(GC_PROTOCOL_GAME, 0);
}

// ---- end of the character and mission clients' block ----

// ---- Cinematics and gadgets ----
// A record of a message the client registered, checked field by field against its definition.
static CGcRecord SeedRecord(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& defs,
                            uint32_t id) {
    const auto def = std::find_if(defs.begin(), defs.end(),
                                  [id](const auto& entry) { return entry.first == id; });
    ASSERT(def != defs.end());   // the client registered the id
    return CGcRecord(def->second.data(), uint32_t(def->second.size()));
}

// A server message of the game channel from its native record, packed by the definition the
// client registered for its id.
static Bytes SeedPackServer(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& defs,
                            const CGcRecord& record) {
    const uint32_t id = BytesGetLe32(static_cast<const uint8_t*>(record.Data()));
    const auto def = std::find_if(defs.begin(), defs.end(),
                                  [id](const auto& entry) { return entry.first == id; });
    ASSERT(def != defs.end());   // the client registered the id
    Bytes wire;
    MsgPackRecord(def->second.data(), uint32_t(def->second.size()), record.Data(), record.Size(),
                  wire);
    wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // server messages go without the flag
    return wire;
}

static bool SeedNotCine(uint32_t id) {
    return id < CINE_MSG_SKIP || id > CINE_MSG_END;
}

static bool SeedNotGadget(uint32_t id) {
    return id < GADGET_MSG_CLASS || id > GADGET_MSG_STATE;
}

// Every statement the reader defines once, in stream order by number, on tracks 1 and 2, with
// the position tokens first; texts where the statement takes them.
static Bytes SeedCineEveryStatement(bool grouped) {
    CCineAsm script(grouped);
    script.Point(1, 100, -200, 30).Ground(2, -500, 800);
    uint32_t ms = 0;
    for (uint32_t number = 0; number < CINE_STATEMENTS; ++number) {
        const CineStatementDef* def = CineStatementGetDef(number);
        if (!def || number == 8 || number == 9)
            continue;
        ms += 150;
        script.Stmt(uint8_t(number), number < 50 ? 1 : 2, ms, uint8_t(number % 3));
        for (uint32_t i = 0; i < def->count; ++i) {
            switch (def->operands[i].kind) {
                case CINE_ARG_U8:
                    script.U8(1 + number % 7);
                    break;
                case CINE_ARG_U16:
                    script.U16(250 + number);
                    break;
                case CINE_ARG_U32:
                    script.U32(number % 5);
                    break;
                default:
                    script.Text(u"Fuzz text");
                    break;
            }
        }
    }
    return script.Bytes();
}

// The script in chunks of s2c 259, the token of agent 1, the beginning, track 1 and the end
// request, as the realm sends its cinematic.
static Bytes SeedCineSession(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& defs,
                             const Bytes& script, size_t chunkBytes) {
    static const uint8_t s_none = 0;
    Bytes stream;
    auto add = [&](const CGcRecord& record) {
        const Bytes wire = SeedPackServer(defs, record);
        stream.insert(stream.end(), wire.begin(), wire.end());
    };
    for (const Bytes& chunk : CineAsmChunks(script, chunkBytes))
        add(SeedRecord(defs, CINE_MSG_DATA)
                .Counted(uint32_t(chunk.size()), chunk.empty() ? &s_none : chunk.data(),
                         uint32_t(chunk.size()), CINE_CHUNK_MAX_BYTES));
    add(SeedRecord(defs, CINE_MSG_ADD_TOKEN)
            .U32(REALM_CINE_TOKEN)
            .U32(1)
            .Text(u"Hero", CINE_TOKEN_NAME_UNITS));
    add(SeedRecord(defs, CINE_MSG_BEGIN));
    add(SeedRecord(defs, CINE_MSG_NOTIFY).U32(3).U32(4));
    add(SeedRecord(defs, CINE_MSG_PLAY_TRACK).U32(1));
    add(SeedRecord(defs, CINE_MSG_PLAY_TRACK).U32(2));
    add(SeedRecord(defs, CINE_MSG_END));
    return stream;
}

static void SeedCine() {
    // Agents 0 to 7 have views; frames of 90 ms.
    const Bytes scriptHeader = {0xFF, 8};
    const std::vector<std::pair<const char*, Bytes>> scripts = {
        {"realm", RealmCineScript()},
        {"every", SeedCineEveryStatement(false)},
        {"every-grouped", SeedCineEveryStatement(true)},
    };
    for (const auto& [name, script] : scripts) {
        Bytes seed = scriptHeader;
        seed.insert(seed.end(), script.begin(), script.end());
        SeedWrite("cinescript", name, seed);
    }

    const Bytes header = {0xFF, 6, 8};
    SeedGameMessages("cinecli", CineCliRegisterMessages, header, SeedNotCine);
    const auto defs = SeedGameDefs(CineCliRegisterMessages);
    for (const auto& [name, script] : scripts) {
        Bytes seed = header;
        const Bytes session = SeedCineSession(defs, script, CINE_CHUNK_MAX_BYTES);
        seed.insert(seed.end(), session.begin(), session.end());
        SeedWrite("cinecli", name, seed);
    }
    // The realm's cinematic in its own two chunks, twice: the second ends the first.
    Bytes twice = header;
    for (int i = 0; i < 2; ++i) {
        const Bytes session =
            SeedCineSession(defs, RealmCineScript(), RealmCineChunks().front().size());
        twice.insert(twice.end(), session.begin(), session.end());
    }
    SeedWrite("cinecli", "realm-twice", twice);
}

// The realm's gate as the server tells it: the post's class and name, the gate closed, then
// opened with its dialog as a character comes near, and closed again.
static void SeedGadget() {
    // Agent 1 is a gadget of the gate's class, agent 2 one of class 3, agent 3 of definition 3.
    const Bytes header = {6, REALM_GATE_CLASS, 3, 0x80, 0};
    SeedGameMessages("gadget", GadgetCliRegisterMessages, header, SeedNotGadget);
    const auto defs = SeedGameDefs(GadgetCliRegisterMessages);
    Bytes stream = header;
    auto add = [&](const CGcRecord& record) {
        const Bytes wire = SeedPackServer(defs, record);
        stream.insert(stream.end(), wire.begin(), wire.end());
    };
    auto state = [&](bool open) {
        add(SeedRecord(defs, GADGET_MSG_STATE).U32(1).U32(open ? 1 : 0));
        add(SeedRecord(defs, GADGET_MSG_PROP_ANIM)
                .U32(REALM_GATE_PROP)
                .U32(open ? REALM_GATE_ANIM_OPEN : REALM_GATE_ANIM_IDLE)
                .U32(open ? 2 : 0));
        add(SeedRecord(defs, GADGET_MSG_PROP_BLOCKERS).U32(REALM_GATE_PROP).U32(open).U32(1));
    };
    add(SeedRecord(defs, GADGET_MSG_CLASS)
            .U32(REALM_GATE_CLASS)
            .U32(REALM_MODEL_EFFECT_PROP)
            .U32(4)
            .U32(100)
            .Text(u"Gate Post", GADGET_NAME_CHARS));
    add(SeedRecord(defs, GADGET_MSG_NAME).U32(1).Text(u"Old Gate", GADGET_NAME_CHARS));
    state(false);
    state(true);
    add(SeedRecord(defs, GADGET_MSG_DIALOG_PIECE).Text(u"The old gate ", GADGET_TEXT_CHARS));
    add(SeedRecord(defs, GADGET_MSG_DIALOG_PIECE).Text(u"creaks open.", GADGET_TEXT_CHARS));
    add(SeedRecord(defs, GADGET_MSG_DIALOG).U32(1));
    add(SeedRecord(defs, GADGET_MSG_PROP_COLOR).U32(REALM_GATE_PROP).U32(3));
    add(SeedRecord(defs, GADGET_MSG_PROP_PAINTER).U32(REALM_GATE_PROP).U32(0x101));
    add(SeedRecord(defs, GADGET_MSG_TEAM).U32(1).U32(0x101));
    add(SeedRecord(defs, GADGET_MSG_VALUE).U32(1).U32(2));
    add(SeedRecord(defs, GADGET_MSG_TRIGGER).U32(1));
    add(SeedRecord(defs, GADGET_MSG_STATE).U32(1).U32(0x21));
    state(false);
    SeedWrite("gadget", "gate", stream);
}
// ---- end of the cinematics' and gadgets' block ----

// Shader streams: vs_1_1 programs of the vertex shader generator and ps_1_x programs of every
// instruction and modifier the device runs, for the device's validation, and the same as the
// records of precompiled shader chunks.
static std::vector<std::vector<uint32_t>> SeedVertexShaders() {
    struct Key {
        uint32_t lighting, fvf;
        std::vector<uint32_t> texGen;
        uint32_t bones;
    };
    const Key keys[] = {
        {0x00, D3DFVF_XYZ, {0x2C}, 0},
        {0x80, D3DFVF_XYZ | 0x200, {0, 0xFFFFFFFF, 1}, 0},
        {0x1BF, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, {}, 0},
        {0x180, D3DFVF_XYZ, {}, 0},
        {0x80, D3DFVF_XYZB1, {}, 3},
        {0x137, D3DFVF_XYZB1 | D3DFVF_TANGENT_FRAME | 0x100, std::vector<uint32_t>(5, 0x8000), 10},
    };
    std::vector<std::vector<uint32_t>> streams;
    for (const Key& key : keys) {
        std::vector<uint32_t> tokens, constants;
        Dx9VertexShaderGenerate(&tokens, &constants, key.lighting, key.fvf,
                                uint32_t(key.texGen.size()), key.texGen.data(), key.bones);
        ASSERT(!tokens.empty());
        streams.push_back(tokens);
    }
    return streams;
}

static std::vector<std::vector<uint32_t>> SeedPixelShaders() {
    constexpr uint32_t R = 0, V = 1, C = 2, T = 3;
    auto dst = [](uint32_t type, uint32_t reg, uint32_t mask = 0xF) {
        return 0x80000000 | type << 28 | mask << 16 | reg;
    };
    auto src = [](uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4, uint32_t modifier = 0) {
        return 0x80000000 | type << 28 | modifier << 24 | swizzle << 16 | reg;
    };
    const uint32_t sat = 1u << 20, x2 = 1u << 24, coissue = 0x40000000;
    return {
        // tex t0, t1; mad r0, t0, v0, c0; lrp r1, v1.a, t0, t1; dp3_x2 r1.a, t0_bx2, t1_bx2;
        // cnd r0.rgb, r0.a, r1, 1 - t1; mul_sat r0.rgb, r0, c1 + mad r0.a, r1.a, c0, r0.r
        {D3DPS_VERSION_1_1,
         81,
         dst(C, 0),
         0x3E800000,
         0x3E800000,
         0x3E800000,
         0x3E800000,
         66,
         dst(T, 0),
         66,
         dst(T, 1),
         4,
         dst(R, 0),
         src(T, 0),
         src(V, 0),
         src(C, 0),
         18,
         dst(R, 1),
         src(V, 1, 0xFF),
         src(T, 0),
         src(T, 1),
         8,
         dst(R, 1, 8) | x2,
         src(T, 0, 0xE4, 4),
         src(T, 1, 0xE4, 4),
         80,
         dst(R, 0, 7),
         src(R, 0, 0xFF),
         src(R, 1),
         src(T, 1, 0xE4, 6),
         5,
         dst(R, 0, 7) | sat,
         src(R, 0),
         src(C, 1),
         4 | coissue,
         dst(R, 0, 8),
         src(R, 1, 0xFF),
         src(C, 0),
         src(R, 0, 0x00),
         0xFFFF},
        // texcoord t0; texkill t1; tex t2; sub r0, t0, t2_bias; add_d2 r1, -v0, c7
        {0xFFFF0103, 64, dst(T, 0), 65, dst(T, 1), 66, dst(T, 2), 3, dst(R, 0), src(T, 0),
         src(T, 2, 0xE4, 2), 2, dst(R, 1) | 0xF000000u, src(V, 0, 0xE4, 1), src(C, 7), 0xFFFF},
        // a comment, then mov r0, v0
        {0xFFFF0102, 0x0002FFFE, 0x12345678, 0x9ABCDEF0, 1, dst(R, 0), src(V, 0), 0xFFFF},
    };
}

static Bytes SeedWords(uint8_t prefix, const std::vector<uint32_t>& words) {
    Bytes out = {prefix};
    for (uint32_t word : words)
        SeedPut32(out, word);
    return out;
}

static void SeedShaders() {
    std::vector<std::vector<uint32_t>> vertex = SeedVertexShaders(), pixel = SeedPixelShaders();
    for (size_t i = 0; i < vertex.size(); ++i)
        SeedWrite("soft9shader", "vertex" + std::to_string(i), SeedWords(0, vertex[i]));
    for (size_t i = 0; i < pixel.size(); ++i)
        SeedWrite("soft9shader", "pixel" + std::to_string(i), SeedWords(1, pixel[i]));

    // Chunks of one technique whose passes pair the pixel programs with a vertex program or the
    // generated one, with sampler blocks and render-state lists.
    AmatShaderChunk chunk;
    chunk.samplers = {
        {0, {}},
        {1, {1u << D3DSAMP_ADDRESSU | 1u << D3DSAMP_MINFILTER, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR}}};
    for (const std::vector<uint32_t>& tokens : pixel)
        chunk.shaders.push_back({tokens, {{"grModelColor", 1 | 1u << 16}}});
    chunk.shaders.push_back({vertex[0], {}});
    chunk.shaders.push_back({vertex[2], {{"grMatrix", 0 | 4u << 16}}});
    AmatTechnique technique;
    for (uint32_t p = 0; p < pixel.size(); ++p) {
        AmatPass pass;
        pass.pixelShader = p;
        pass.vertexShader = p % 2 ? uint32_t(pixel.size()) : 0xFFFFFFFF;
        pass.samplers = {0, 1};
        pass.renderStates = {1u << D3DRS_ALPHABLENDENABLE, 0, 1};
        pass.sources = {0, 0x101};
        pass.transforms = {0xFFFFFFFF, 0};
        technique.passes.push_back(pass);
    }
    chunk.techniques = {technique};
    SeedWrite("shaderchunk", "passes", AmatWriteShaderChunk(chunk));
    chunk.techniques[0].name = "low";
    chunk.techniques[0].passes.resize(1);
    SeedWrite("shaderchunk", "one-pass", AmatWriteShaderChunk(chunk));
}

// Image files of every kind the image library writes.
static void SeedImageFiles() {
    struct Kind {
        const char16_t* name;
        uint32_t format, levels;
    };
    const Kind kinds[] = {
        {u"bmp", GR_FORMAT_XRGB_8888, 1}, {u"bmp", GR_FORMAT_RGB_555, 1},
        {u"rle", GR_FORMAT_P_8, 1},       {u"pcx", GR_FORMAT_RGB_888, 1},
        {u"dcx", GR_FORMAT_P_8, 3},       {u"dds", GR_FORMAT_DXT5, 3},
        {u"dds", GR_FORMAT_ARGB_4444, 2}, {u"tga", GR_FORMAT_ARGB_8888, 1},
        {u"psd", GR_FORMAT_RGB_888, 1},   {u"atex", GR_FORMAT_DXT1, 3},
        {u"attx", GR_FORMAT_DXT3, 2},
    };
    const Coord2u dims = {8, 4};
    uint32_t index = 0;
    for (const Kind& kind : kinds) {
        uint32_t* palette = nullptr;
        uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, kind.levels, nullptr);
        for (uint32_t level = 0; level < kind.levels; ++level) {
            uint32_t bytes = ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, dims, level);
            for (uint32_t i = 0; i < bytes; ++i)
                argb[level][i] = uint8_t(i * 37 + level * 11 + (i % 4 == 3 ? 0x80 : 0));
        }
        uint8_t** bits = GrImageAlloc(kind.format, dims, kind.levels, &palette);
        if (palette)
            for (uint32_t i = 0; i < 256; ++i)
                palette[i] = 0xFF000000u | i * 0x010305u;
        GrImageBlt(bits, palette, kind.format, argb, nullptr, GR_FORMAT_ARGB_8888, dims,
                   kind.levels, 0);
        TArray<uint8_t> file;
        ASSERT(GrImageWrite(&file, kind.name, bits, palette, kind.format, dims, kind.levels));
        Bytes seed = {1};
        seed.insert(seed.end(), file.Ptr(), file.Ptr() + file.Count());
        SeedWrite("image", "file" + std::to_string(index++), seed);
        GrImageFree(bits);
        GrImageFree(argb);
    }
}

static void SeedModelFile() {
    SeedWrite("modelfile", "humanoid", MdwWriteCombined(ModelRealmHumanoid(2, 1, u"skin")));
    SeedWrite("modelfile", "effects", MdwWriteCombined(ModelRealmEffectProp(u"glow")));
    SeedWrite("modelfile", "ground", MdwWriteCombined(ModelRealmPregameModel(301007)));
    SeedWrite("modelfile", "slot", MdwWriteCombined(ModelRealmPregameModel(229360)));
    // A lineage of its own name, binary materials, hulls and path points.
    MdwModel model = ModelRealmPregameModel(301016);
    model.lineage = {u"model.mdl"};
    MdwBinaryMtl binary;
    binary.texRefs.push_back({0x11, 0, 0});
    binary.constants.push_back({2, 7, "seedConstant"});
    binary.transforms.push_back({1, 0});
    model.geometry.binaryMtls.push_back(binary);
    model.geometry.visLists.push_back({{0, 0}, {3, 0}});
    model.geometry.collisionLayers.push_back({{0, 1, 2}, {0, 0, 0, 9, 0, 0, 0, 9, 0}});
    model.collision.hulls.push_back({1, {0, 0, 1, 0, 1, 0, 0, 4}});
    model.collision.pathPoints.push_back({2, 1, {1, 2, 3}});
    SeedWrite("modelfile", "lineage", MdwWriteCombined(model));
}

// Downloaded model files, byte 0 choosing one call (0) or the stepped form (1).
static void SeedModelBloat() {
    auto seed = [](const char* name, uint8_t stepped, const Bytes& file) {
        Bytes bytes = {stepped};
        bytes.insert(bytes.end(), file.begin(), file.end());
        SeedWrite("modelbloat", name, bytes);
    };
    seed("humanoid", 0, MdwWriteCompressed(ModelRealmHumanoid(2, 1, u"skin")));
    // A character with its UI images, listing its own id as an animation file, with sounds.
    MdwModel model = ModelRealmHumanoid(1, 0, u"skin");
    char16_t self[3];
    BuildArchiveFilePath(1, self);
    model.lineage = {self};
    model.skeleton.soundEvents = {{0, 100, 0, 500.0f, {1, 2, 3}}};
    model.skeleton.soundFileEvents = {{0, 0, 4}};
    model.skeleton.seqEvents = {{10, 1}, {20, 2}};
    model.skeleton.sequences[0].endEvent = 2;
    MdwCompressedExtras extras;
    extras.uiImage = {'B', 'M', 0, 0};
    extras.uiImageSecond = {'B', 'M', 1, 1};
    seed("character", 1, MdwWriteCompressed(model, 5, extras));
    MdwModel prop = ModelRealmPregameModel(301016);
    prop.collision.hulls.push_back({1, {0, 0, 1, 0, 1, 0, 0, 4}});
    prop.collision.pathPoints.push_back({2, 1, {1, 2, 3}});
    seed("prop", 0, MdwWriteCompressed(prop));
}

// Terrain tiles: each kind plain, and the first also bloated by the downloader's hook.
static void SeedTrnTile() {
    for (uint32_t kind = 0; kind < ATEX_TILE_KINDS; ++kind) {
        TArray<uint8_t> tile;
        if (!AtexToolTerrainTile(kind, &tile))
            continue;
        SeedWrite("trntile", "plain-" + std::to_string(kind), Bytes(tile.begin(), tile.end()));
        if (kind)
            continue;
        TArray<uint8_t> bloated;
        if (MapBloatTerrainTexture(tile.Count(), tile.Ptr(), &bloated))
            SeedWrite("trntile", "bloated", Bytes(bloated.begin(), bloated.end()));
    }
}

static MapWriterMission SeedMapMission() {
    MapWriterMission mission;
    mission.starts[0] = {{0, 0, 0, 0}, {-1500, 1200, 32, 1}};
    return mission;
}

// A Stripped map of 2 x 2 chunks with a generated ground and its tile names, lights by its start
// points, visibility data over its crest, an environment of every kind of entry and the small
// chunks (a collision outline with a gate, marked places, sounds), in the file servers' form.
// With archive names, its tiles, water, shores and zone models are named by archive paths as the
// realm's map names them (the chunk target's seeds are its chunks).
static Bytes SeedSmallMap(bool archiveNames) {
    auto archivePath = [](uint32_t fileId) {
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        return std::u16string(path);
    };
    const EnvWriterLook look = {u"ramp", u"clouds", u"sun", u"layer"};
    MapWriterSmallChunks small;
    small.outlines = {{{-800, -800, 0}, {-400, -800, 1}, {-300, -800, 0}, {-300, -400, 2}}};
    small.locations[0] = {{0, 0, 64, 1}};
    small.locations[1] = {{-1500, 1200, 128, 65535}};
    small.soundNames = {u"wind", u"stream", u"near"};
    small.sounds = {0, MAP_WRITER_NO_SOUND, {{1, 2, 0, 900, 100, 300, 800}}};
    if (!archiveNames)
        return MapWriteGenerated(38, 2, 2, SeedMapMission(), {u"a", u"b", u"c", u"d"}, nullptr,
                                 &look, &small);
    MapWriterWater water;
    water.surfaceZ = REALM_MAP_WATER_Z;
    water.noise = {archivePath(0x9201), archivePath(0x9202)};
    water.foam = archivePath(0x9203);
    ZonesWriterModels zones = {archivePath(0x9301), archivePath(0x9302), archivePath(0x9303),
                               archivePath(0x9304)};
    std::vector<std::u16string> tiles;
    for (uint32_t fileId = 0x9101; fileId <= 0x9104; ++fileId)
        tiles.push_back(archivePath(fileId));
    return MapWriteGenerated(38, 2, 2, SeedMapMission(), tiles, &water, &look, &small, &zones);
}

// The small map with plain names and with archive names, and a map of Header, Map Parameters and
// Mission alone.
static void SeedMapFile() {
    for (bool archiveNames : {false, true}) {
        const Bytes map = SeedSmallMap(archiveNames);
        if (!map.empty())
            SeedWrite("mapfile", archiveNames ? "archive-names" : "ground", map);
    }
    CMapWriter flat(MAP_STAGE_STRIP);
    flat.AddHeader();
    flat.AddParams(MapWriterCentred(2, 2));
    flat.AddMission(SeedMapMission());
    SeedWrite("mapfile", "flat", flat.Bytes());
}

// Props chunks from the Props writer behind the target's selector byte: Stripped (0) with props,
// outlines, ids and a texture, and empty; and the Bloated form the client makes of the first.
static void SeedProps() {
    PropsWriterChunk chunk;
    PropsWriterProp tree;
    tree.x = 100.5f;
    tree.y = 200.25f;
    tree.angles[2] = 64;
    tree.outline = {{-3, 5}, {4, -2}, {0, 9}};
    PropsWriterProp hut = tree;
    hut.name = 1;
    hut.flags = 0x02 | 0x20;
    hut.outline.clear();
    chunk.props = {tree, hut};
    chunk.ids = {{7, 1}};
    chunk.hasTextures = true;
    chunk.textures = {{1, 2}};
    static const char16_t s_names[] = u"tree\0hut\0wall.tex\0";
    for (const PropsWriterChunk& each : {chunk, PropsWriterChunk{}}) {
        TArray<uint8_t> body;
        PropsWriteStripped(each, &body);
        Bytes bytes{0};
        bytes.insert(bytes.end(), body.begin(), body.end());
        SeedWrite("props", each.props.empty() ? "empty" : "stripped", bytes);
        TArray<uint8_t> bloated;
        if (!each.props.empty() &&
            PropsBloat(body.Count(), body.Ptr(), s_names, nullptr, &bloated)) {
            Bytes loaded{1};
            loaded.insert(loaded.end(), bloated.begin(), bloated.end());
            SeedWrite("props", "bloated", loaded);
        }
    }
}

// Water chunks of both qualities and Shore chunks from the map writer, each behind the target's
// selector byte: no chains, and chains open and closed, short and long, across cell borders.
static void SeedWaterShore() {
    auto write = [](const std::string& name, uint8_t selector, const TArray<uint8_t>& body) {
        Bytes bytes{selector};
        bytes.insert(bytes.end(), body.begin(), body.end());
        SeedWrite("watershore", name, bytes);
    };
    for (bool high : {false, true}) {
        TArray<uint8_t> body;
        MapWriterWaterBody(high, &body);
        write(high ? "water-high" : "water-low", 0, body);
    }
    MapWriterShoreChain pair;
    pair.depth = 40;
    pair.frequency = 0.25f;
    pair.points = {{-100, 50}, {200, 80}};
    MapWriterShoreChain loop = pair;
    loop.loop = true;
    loop.alpha = 0.5f;
    loop.points = {{2900, -200}, {3300, -100}, {3200, 300}, {2800, 250}};
    MapWriterShoreChain coast = pair;
    coast.points.clear();
    for (int32_t k = 0; k < 60; ++k)
        coast.points.push_back({-6000.0f + 200.0f * float(k), 900.0f * float(k % 3) - 900.0f});
    const std::vector<std::pair<std::string, std::vector<MapWriterShoreChain>>> shores = {
        {"shore-empty", {}}, {"shore-pair", {pair}}, {"shore-all", {pair, loop, coast}}};
    for (const auto& [name, chains] : shores) {
        TArray<uint8_t> body;
        MapWriterShoreBody(chains, &body);
        write(name, 1, body);
    }
}

// Environment chunks: the generated maps' (every kind of entry, tags and a polygon) with 16-byte
// sky rows, and one of only a global entry with 15-byte rows.
static void SeedEnvironment() {
    const EnvWriterLook look = {u"ramp", u"clouds", u"sun", u"ramp"};
    CEnvWriter generated;
    EnvWriteGenerated(look, {-6144, -6144, 6144, 6144}, &generated);
    TArray<uint8_t> body;
    generated.Write(&body);
    SeedWrite("environment", "generated", Bytes(body.Ptr(), body.Ptr() + body.Count()));
    CEnvWriter plain(false);
    const uint16_t none = ENV_WRITER_NO_NAME;
    EnvWriterRows rows = {};
    rows.clouds = plain.AddClouds({128, 0, 1600, 51, 128, none});
    rows.post = plain.AddPost({0, 255, 0, {255, 255, 255}});
    rows.fog = plain.AddFog({{0x80, 0x80, 0x60}, 5000, 15000, -1000, -1000});
    rows.light = plain.AddLight({{0xff, 0xc8, 0xc8}, 179, {0x80, 0xff, 0xff}, 204});
    rows.extraName = plain.AddExtraName(none);
    rows.sky = plain.AddSky({255, 0, 1, none, 2, 0, 32768, 32768, 0, 0});
    rows.water = plain.AddWater({1, 7, 0, {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f}, {}, {}, none, none});
    rows.wind = plain.AddWind({0, 0, 0, 0});
    plain.SetGlobal(rows, 32);
    plain.AddTag(1, 0xFFFF, 0);
    body.SetCountLower(0);
    plain.Write(&body);
    SeedWrite("environment", "plain", Bytes(body.Ptr(), body.Ptr() + body.Count()));
}

// Path chunks: Bloated ones of two path maps joined by a portal, with prop surfaces, seed points,
// a point-location graph of every node kind and an obstacle grid (form byte 0), and a Stripped
// one (form byte 1).
static void SeedPath() {
    namespace pw = pathwriter;
    pw::Bloated data;
    data.startPoints = {{10, 20}};
    pw::Map ground = pw::SquareMap(0, 0, 10, 10, 0);
    ground.trapezoids.push_back(ground.trapezoids[0]);
    ground.trapezoids[1].portalLeft = pw::NO_PORTAL;
    ground.trapezoids[1].yLow = 10;
    ground.trapezoids[1].yHigh = 20;
    ground.trapezoids[0].above[0] = 1;
    ground.trapezoids[1].below[0] = 0;
    ground.sinks = {0, 1};
    ground.vertices = {{0, 10}, {0, 0}};
    ground.yNodes = {{0, pw::SINK + 1, pw::X}};
    ground.xNodes = {{0, 1, pw::SINK, pw::SINK}};
    ground.rootType = 1;
    ground.refs = {0};
    ground.portals = {{1, 0, 1, 5, 1}};
    pw::Map prop = pw::SquareMap(10, 0, 20, 10, 0);
    prop.seeds = {{15, 5}};
    prop.refs = {0};
    prop.portals = {{1, 0, 0, 5, 2}};
    data.maps = {ground, prop};
    data.props = {0, 7};
    data.columns = 2;
    data.rows = 1;
    data.cells = {{1, 0}, {0, 1}};
    data.obstacles = {{-3000, 3000, 50}};
    Bytes form0 = {0};
    Bytes bloated = pw::WriteBloated(data);
    form0.insert(form0.end(), bloated.begin(), bloated.end());
    SeedWrite("path", "bloated", form0);
    pw::Stripped stripped;
    stripped.startPoints = {{10, 20}, {-5, 7}};
    Bytes form1 = {1};
    Bytes strippedBytes = pw::WriteStripped(stripped);
    form1.insert(form1.end(), strippedBytes.begin(), strippedBytes.end());
    SeedWrite("path", "stripped", form1);
}

// Line-of-sight chunks behind a query across them: a root with a box and a wedge, and a tree of
// three nodes with the box filed on both sides of the split and a state solid of a prop.
static void SeedSight() {
    SightWriterData data;
    data.models.resize(2);
    data.models[0].solids.push_back({8, SightWriterBox(0, 0, 0, 10, 10, 10)});
    data.models[1].solids.push_back({4 | 1, SightWriterWedge(0, 0, 0, 10, 10, 10)});
    data.placements.resize(2);
    SightWriterAt(&data.placements[0], -5, 0, 0);
    data.placements[1].model = 1;
    data.placements[1].id = 7;
    SightWriterAt(&data.placements[1], 40, 0, 0);
    data.nodes.resize(1);
    data.nodes[0].placements = {0, 1};
    Bytes query;
    for (float value : {-100.0f, 5.0f, 5.0f, 100.0f, 5.0f, 5.0f}) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        SeedPut32(query, bits);
    }
    SeedPut32(query, 0xC);
    SeedPut32(query, 0);   // radius 0
    SeedPut32(query, 7);
    SeedPut32(query, 1);
    auto seed = [&](const char* name) {
        Bytes input = query;
        std::vector<uint8_t> chunk = SightWriterChunk(data);
        input.insert(input.end(), chunk.begin(), chunk.end());
        SeedWrite("sight", name, input);
    };
    seed("root");
    data.nodes.resize(3);
    data.nodes[0] = {{1, 2}, 0, {}};
    data.nodes[1].placements = {0};
    data.nodes[2].placements = {0, 1};
    seed("tree");
}

// MP3 sound data {u16 seek offset, data}: four silent frames (MPEG-1 Layer III, 128 kbps,
// 44.1 kHz, joint stereo: a header, zero side information and zero main data), plain and behind
// the sound data header with a lead and a trail.
static void SeedMp3() {
    Bytes frames;
    for (int frame = 0; frame < 4; ++frame) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x40};
        frames.insert(frames.end(), header, header + 4);
        frames.resize(frames.size() + 417 - 4, 0);
    }
    Bytes plain = {0x20, 0x01};
    plain.insert(plain.end(), frames.begin(), frames.end());
    SeedWrite("mp3", "silent", plain);
    Bytes amp = {0x20, 0x01, 'A', 'M', 'P'};
    for (uint32_t value : {1105u, 500u})
        for (int shift = 0; shift < 32; shift += 8)
            amp.push_back(uint8_t(value >> shift));
    amp.insert(amp.end(), frames.begin(), frames.end());
    SeedWrite("mp3", "silent-amp", amp);
    // The sound writer's MP3 (when the encoder is there), as the realm's sounds are made: a mono
    // tone at 22,050 Hz (the second MPEG version), a stereo chord at 44,100 Hz in joint stereo,
    // and a mono tone at 8,000 Hz (the third version), each behind its sound data header.
    auto encoded = [](const std::string& name, uint16_t seek, const SndwPcm& pcm, uint32_t kbps) {
        const Bytes mp3 = SndwEncode(pcm, kbps);
        if (mp3.empty())
            return;
        Bytes input = {uint8_t(seek), uint8_t(seek >> 8)};
        input.insert(input.end(), mp3.begin(), mp3.end());
        SeedWrite("mp3", name, input);
    };
    encoded("tone22k", 0x180, SndwTone(22050, 80, {{620, 0.5}, {930, 0.2}}, 4, true), 32);
    encoded("chord44k", 0x340,
            SndwChordLoop(44100, 60, {{261.63, 329.63, 392.0}, {220.0, 261.63, 329.63}}, 0.5), 96);
    encoded("tone8k", 0x60, SndwTone(8000, 150, {{440, 0.6}}, 2, false), 16);
}

// Sound scripts: a loop that plays, pans, draws and waits, and one that waits for its children
// and music.
static void SeedSndScript() {
    CSndScriptAsm a;
    uint16_t top = a.Here();
    a.Call(SND_OP_RANDOM_OTHER, {1, 3, 2}).SetReg(3).Op(SND_OP_POP);
    a.Call(SND_OP_PAN, {-40}).Call(SND_OP_VOLUME_KEY, {-600, 200}).Call(SND_OP_LOOP, {0});
    a.PushReg(3).Op(SND_OP_PLAY).Call(SND_OP_WAIT, {250});
    a.Call(SND_OP_SET_LOCAL, {5, 1}).Call(SND_OP_GET_LOCAL, {5}).Jump(SND_OP_JUMP_NONZERO, top);
    SeedWrite("sndscript", "loop", a.File({u"a.mp3", u"b.mp3", u"c.mp3", u"d.mp3"}));
    CSndScriptAsm b;
    b.Call(SND_OP_CATEGORY, {int32_t(0x300a2b5b)}).Call(SND_OP_PLAY, {0});
    b.Call(SND_OP_MUSIC, {0, 1, 2, 3}).Op(SND_OP_WAIT_CHILDREN).Call(SND_OP_ROOM, {1});
    b.Call(SND_OP_FADE_ROOM, {50, 100}).Op(SND_OP_END);
    SeedWrite("sndscript", "music", b.File({u"music.mp3"}));
}

// ---- Issue 70's parsers ----
// The item client's messages: one of each, and a creation session's inventory with its
// equipped-items bag and a carried bag, items put, replaced, paired and renewed.
static void SeedItem() {
    const auto defs = SeedGameDefs(ItemCliRegisterMessages);
    Bytes all = {3};
    for (const auto& [id, cmds] : defs) {
        if (id < ITEM_MSG_PUT_ITEM || id > ITEM_MSG_ITEM_NEW)
            continue;
        const Bytes wire = SeedServerMessage(cmds.data(), uint32_t(cmds.size()));
        all.insert(all.end(), wire.begin(), wire.end());
    }
    SeedWrite("item", "all", all);
    Bytes stream = {6};
    auto add = [&](const CGcRecord& record) {
        const Bytes wire = SeedPackServer(defs, record);
        stream.insert(stream.end(), wire.begin(), wire.end());
    };
    auto item = [&](uint32_t id, uint32_t file, uint32_t type, uint32_t msg) {
        add(SeedRecord(defs, msg)
                .U32(id)
                .U32(file)
                .U32(type)
                .U32(3)
                .U32(0x21)
                .U32(0)
                .U32(0)
                .U32(0)
                .U32(250));
    };
    add(SeedRecord(defs, ITEM_MSG_CREATE_INVENTORY).U32(7).U32(0));
    add(SeedRecord(defs, ITEM_MSG_CREATE_BAG)
            .U32(7)
            .U32(ITEM_BAG_EQUIPPED)
            .U32(0)
            .U32(40)
            .U32(ITEM_EQUIP_SLOTS)
            .U32(0));
    item(9, 0x80001230, ITEM_TYPE_BAG, ITEM_MSG_ITEM);
    add(SeedRecord(defs, ITEM_MSG_CREATE_BAG)
            .U32(7)
            .U32(ITEM_BAG_CARRIED)
            .U32(1)
            .U32(41)
            .U32(5)
            .U32(9));
    item(11, 0x80001234, 19, ITEM_MSG_ITEM);
    item(12, 0x1235, 19, ITEM_MSG_ITEM);
    add(SeedRecord(defs, ITEM_MSG_PUT_ITEM).U32(7).U32(11).U32(40).U32(3));
    add(SeedRecord(defs, ITEM_MSG_PUT_ITEM).U32(7).U32(12).U32(41).U32(0));
    add(SeedRecord(defs, ITEM_MSG_REPLACE_ITEM).U32(12).U32(11));
    add(SeedRecord(defs, ITEM_MSG_PUT_ITEM).U32(7).U32(12).U32(40).U32(3));
    add(SeedRecord(defs, ITEM_MSG_ITEM_PAIR).U32(12).U32(12));
    item(12, 0x1236, 19, ITEM_MSG_ITEM_NEW);
    SeedWrite("item", "session", stream);
}

// The composite tool's data file cut down to its choice lists and first 40 records (the lists'
// later ids name no record then), and the same cut short inside a record. The whole file is over
// 100 KB, which would slow every input the fuzzer makes of it.
static void SeedCpsData() {
    const Bytes file = CompositeToolDataFile();
    size_t at = 1;
    for (uint32_t lists = file[0] * CPS_DATA_PROFESSIONS * CPS_DATA_TYPES; lists; --lists)
        at += 2 + 2 * size_t(BytesGetLe16(&file[at]));
    for (uint32_t record = 0; record < 40 && at + 4 <= file.size(); ++record)
        at += 4 + 4 * size_t(__builtin_popcount(BytesGetLe32(&file[at]) & CPS_HEADER_FILE_MASK));
    ASSERT(at <= file.size());
    SeedWrite("cpsdata", "first-records", Bytes(file.begin(), file.begin() + ptrdiff_t(at)));
    SeedWrite("cpsdata", "cut", Bytes(file.begin(), file.begin() + ptrdiff_t(at - 2)));
}

// Composited models: the realm's skeleton dressed in its four parts, and in two of them; and
// dressed over a skeleton file without the composited bit, which gives the placeholder.
static void SeedCombine() {
    auto seed = [](const std::string& name, const std::vector<MdwModel>& parts,
                   bool composited = true) {
        Bytes input = {uint8_t(parts.size() - 1)};
        MdwModel skeleton = ModelCompositeSkeleton(1, 0);
        if (!composited)
            skeleton.skeleton.bits = 0;
        std::vector<Bytes> files = {MdwWriteExpanded(skeleton)};
        for (const MdwModel& part : parts)
            files.push_back(MdwWriteExpanded(part));
        for (size_t i = 0; i < files.size(); ++i) {
            if (i + 1 < files.size())
                SeedPut32(input, uint32_t(files[i].size()));
            input.insert(input.end(), files[i].begin(), files[i].end());
        }
        SeedWrite("combine", name, input);
    };
    std::vector<MdwModel> parts;
    for (uint32_t p = 0; p < MDW_PART_COUNT; ++p)
        parts.push_back(ModelCompositePart(MdwCompositePart(p), 1, 0, u"skin.tex"));
    seed("humanoid", parts);
    seed("head-legs", {parts[MDW_PART_HEAD], parts[MDW_PART_LEGS]});
    seed("plain-skeleton", {parts[MDW_PART_HEAD], parts[MDW_PART_LEGS]}, false);
}

// Material-effect tables: the realm's (file ids) as the archive's table, and a table of paths as
// the loose models' one.
static void SeedAmet() {
    Bytes realm = {0};
    const Bytes table = AmetRealmTable();
    realm.insert(realm.end(), table.begin(), table.end());
    SeedWrite("amet", "realm", realm);
    AmetTableDesc paths;
    paths.fileIds = false;
    paths.sourcePaths = {u"a\\body.amat", u"b\\head.amat"};
    paths.texturePaths = {u"fx\\glow.tex"};
    paths.colors = {0xff102030};
    paths.constantNames = {"mdlGlowColor"};
    paths.constantValues = {{1, 2, 3, 4}};
    AmetEffectDesc effect;
    effect.key = 4;
    effect.layers = {{6, 1, 0, 0x9, -3}, {13, 0, 0, 0, 1}};
    AmetReplacementDesc replacement;
    replacement.materialPath = u"fx\\lit.amat";
    replacement.textures = {{1, 0}, {2, 1}};
    replacement.constants = {{0, 3, 0}};
    effect.replacements = {replacement, AmetReplacementDesc()};
    paths.effects = {effect};
    Bytes loose = {1};
    const Bytes pathTable = AmetWrite(paths);
    loose.insert(loose.end(), pathTable.begin(), pathTable.end());
    SeedWrite("amet", "paths", loose);
}

static void SeedMapArchive() {
    const Bytes map = SeedSmallMap(true);
    if (map.empty())
        return;
    for (uint8_t how : {0, 1}) {
        Bytes input = {how};
        input.insert(input.end(), map.begin(), map.end());
        SeedWrite("maparchive", how ? "rebloat" : "download", input);
    }
}

static void SeedMapChunk() {
    const Bytes map = SeedSmallMap(true);
    if (map.empty())
        return;
    // The map names its textures and models by archive paths, which reach the default archive.
    ASSERT(FuzzOpenDefaultArchive());
    TArray<uint8_t> bloated;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    ASSERT(MapConvertStage(u"seed.map", uint32_t(map.size()), map.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOAT, &progress, &bloated, nullptr, 0));
    MsProgressFree(&progress);
    // The target's table of kinds, in its order.
    const uint32_t kinds[] = {
        MAP_CHUNK_HEADER,    MAP_CHUNK_ZONES,   MAP_CHUNK_LOCATIONS,  MAP_CHUNK_COLLISION,
        MAP_CHUNK_LIGHT,     MAP_CHUNK_VISDATA, MAP_CHUNK_SOUND,      MAP_CHUNK_CUBEMAP,
        MAP_CHUNK_OCCLUDERS, MAP_CHUNK_PATH,    MAP_CHUNK_PATHENGINE, MAP_CHUNK_PARAMS,
        MAP_CHUNK_MISSION,
    };
    const std::pair<uint32_t, Bytes> files[] = {
        {MAP_STAGE_STRIP, map}, {MAP_STAGE_BLOAT, Bytes(bloated.Ptr(), bloated.Term())}};
    // A Bloated chunk the bloat left as it was adds nothing to the Stripped one's seed.
    std::set<std::pair<uint8_t, Bytes>> stripped;
    for (const auto& [stage, file] : files) {
        HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
        ASSERT(riff);
        for (uint8_t index = 0; index < std::size(kinds); ++index) {
            auto chunk = [&](uint32_t type) {
                uint32_t bytes = 0;
                const uint32_t id = MapChunkId(stage, type, kinds[index]);
                const void* body = RiffChunkLock(riff, id, &bytes);
                if (!body)
                    return Bytes();
                const auto* at = static_cast<const uint8_t*>(body);
                Bytes out(at, at + bytes);
                RiffChunkUnlock(riff, id);
                return out;
            };
            const Bytes data = chunk(MAP_CHUNK_TYPE_DATA);
            if (data.empty())
                continue;
            if (!stripped.insert({index, data}).second)
                continue;
            const Bytes deps = chunk(MAP_CHUNK_TYPE_DEPENDENCIES);
            Bytes input = {index, uint8_t(stage == MAP_STAGE_BLOAT)};
            SeedPut16(input, uint32_t(deps.size()));
            input.insert(input.end(), deps.begin(), deps.end());
            input.insert(input.end(), data.begin(), data.end());
            SeedWrite("mapchunk",
                      "kind" + std::to_string(kinds[index]) +
                          (stage == MAP_STAGE_BLOAT ? "-bloated" : ""),
                      input);
        }
        HandleRelease(riff);
    }
}

// A wave file of 16-bit PCM, as the tools' and tests' plain sounds are.
static Bytes SeedWave(const SndwPcm& pcm) {
    const uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    Bytes out = {'R', 'I', 'F', 'F'};
    SeedPut32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt "))
        out.push_back(uint8_t(c));
    SeedPut32(out, 16);
    SeedPut16(out, 1);
    SeedPut16(out, pcm.channels);
    SeedPut32(out, pcm.rate);
    SeedPut32(out, pcm.rate * pcm.channels * 2);
    SeedPut16(out, pcm.channels * 2);
    SeedPut16(out, 16);
    for (char c : std::string("data"))
        out.push_back(uint8_t(c));
    SeedPut32(out, dataBytes);
    for (int16_t sample : pcm.samples)
        SeedPut16(out, uint16_t(sample));
    return out;
}

// Sound files with the realm's profiles {u16 bytes, categories, u16 bytes, rooms, u32 flags, file}:
// a wave, the realm's bell script (in a room, categorised), a looping script of details, and a
// footstep's MP3 when the encoder is there.
static void SeedSound() {
    const Bytes& categories = SoundRealmContent(SOUND_REALM_CATEGORIES);
    const Bytes& rooms = SoundRealmContent(SOUND_REALM_ROOMS);
    auto seed = [&](const std::string& name, uint32_t flags, const Bytes& file) {
        Bytes input;
        SeedPut16(input, uint32_t(categories.size()));
        input.insert(input.end(), categories.begin(), categories.end());
        SeedPut16(input, uint32_t(rooms.size()));
        input.insert(input.end(), rooms.begin(), rooms.end());
        SeedPut32(input, flags);
        input.insert(input.end(), file.begin(), file.end());
        SeedWrite("sound", name, input);
    };
    seed("wave", 0x2, SeedWave(SndwTone(22050, 40, {{880, 0.5}}, 2, true)));
    seed("bell", 0x400, SoundRealmContent(SOUND_REALM_BELL));
    seed("details", 0x10, SoundRealmContent(SOUND_REALM_FIRE_NEAR));
    const Bytes step = SndwEncode(SndwNoise(22050, 60, 900, 0.6, 12, 3), 48);
    if (!step.empty())
        seed("step", 0x10000, step);
}

// Chat lines kept and relayed: three lines, the longest one cut at its slot, then relays of each
// slot, of one past them and of a negative slot.
static void SeedComm() {
    Bytes input = {5, 3};
    for (const std::u16string& line :
         {std::u16string(u"hello"), std::u16string(u"/whisper Aster, hi"),
          std::u16string(150, u'x')}) {
        input.push_back(uint8_t(line.size()));
        for (char16_t c : line)
            SeedPut16(input, c);
        input.push_back(7);
    }
    const auto defs = SeedGameDefs(CommCliRegisterMessages);
    for (int32_t slot : {0, 1, 2, 3, 16, -1}) {
        const Bytes wire =
            SeedPackServer(defs, SeedRecord(defs, COMM_MSG_FORWARD_LINE).U32(uint32_t(slot)));
        input.insert(input.end(), wire.begin(), wire.end());
    }
    SeedWrite("comm", "relays", input);
}

// The chat filter file as the INI writer writes profiles: the realm's shipped phrase list, and
// censored and suppressed phrases, whole words and anywhere, each over a line that has them.
static void SeedChatFilter() {
    auto seed = [](const std::string& name, const std::u16string& line, const Bytes& file) {
        Bytes input = {uint8_t(line.size())};
        for (char16_t c : line)
            SeedPut16(input, c);
        input.insert(input.end(), file.begin(), file.end());
        SeedWrite("chatfilter", name, input);
    };
    CIniWriter ini;
    ini.Add(u"ChatFilter", u"darn", {u"Censor", u"Word"});
    ini.Add(u"ChatFilter", u"heck", {u"Suppress"});
    ini.Add(u"ChatFilter", u"blast", {u"Censor"});
    ini.Add(u"ChatFilter", u"boom", {u"Ignore"});
    seed("phrases", u"darn it, heck, what a Blast", ini.Bytes());
    seed("shipped", u"a line of chat", IniPhraseListFile());
}
// ---- end of issue 70's block ----

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    s_root = argv[1];
    FuzzSetUp();
    SeedCmp();
    SeedChunk();
    SeedProfile();
    SeedCmdLine();
    SeedMsg();
    SeedFcSrv();
    SeedFcDep();
    SeedPref();
    SeedToken();
    SeedCoded();
    SeedStrFile();
    SeedImage();
    SeedMaterial();
    SeedArchive();
    SeedFont();
    SeedFixup();
    SeedMarkup();
    SeedForm();
    SeedCharSummary();
    SeedCharCli();
    SeedMissionCli();
    SeedAgent();
    SeedCine();
    SeedGadget();
    SeedShaders();
    SeedImageFiles();
    SeedModelFile();
    SeedModelBloat();
    SeedMapFile();
    SeedEnvironment();
    SeedProps();
    SeedWaterShore();
    SeedTrnTile();
    SeedPath();
    SeedSight();
    SeedMp3();
    SeedSndScript();
    SeedItem();
    SeedCpsData();
    SeedCombine();
    SeedAmet();
    SeedMapArchive();
    SeedMapChunk();
    SeedSound();
    SeedComm();
    SeedChatFilter();
    return 0;
}
