// mapwriter: writes a map file of a size in chunks, centred on the origin, with a Header, Map
// Parameters and a Mission whose preview camera looks down on the centre.
//   mapwriter <output> [chunks x] [chunks y] [stripped | bloated]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/map/MapWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: mapwriter <output> [chunks x] [chunks y] [stripped | bloated]\n");
        return 2;
    }
    uint32_t chunksX = argc > 2 ? uint32_t(strtoul(argv[2], nullptr, 10)) : 2;
    uint32_t chunksY = argc > 3 ? uint32_t(strtoul(argv[3], nullptr, 10)) : chunksX;
    uint32_t stage = argc > 4 && !strcmp(argv[4], "bloated") ? MAP_STAGE_BLOAT : MAP_STAGE_STRIP;
    if (!chunksX || !chunksY || chunksX > 128 || chunksY > 128) {
        fprintf(stderr, "mapwriter: a map has 1 to 128 chunks on a side\n");
        return 2;
    }
    CMapWriter writer(stage);
    writer.AddHeader();
    writer.AddParams(MapWriterCentred(chunksX, chunksY));
    writer.AddMission(MapWriterMission());
    TArray<uint8_t> file;
    writer.Write(&file);
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(file.Ptr(), 1, file.Count(), out) != file.Count() || fclose(out) != 0) {
        fprintf(stderr, "mapwriter: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
