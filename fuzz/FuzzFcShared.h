// fuzz/FuzzFcShared.h: the loopback set-up that the file-server target and its seeds share.
#pragma once
#include <cstdint>

constexpr uint32_t FUZZ_FCSRV_IPV4 = 0x7F000001;
constexpr uint32_t FUZZ_FCSRV_FILE_ID = 0x1000;
