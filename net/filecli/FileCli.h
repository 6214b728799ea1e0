// net/filecli/FileCli.h: the file-server client as the start-up sees it. Any thread.
#pragma once
#include <cstdint>

// The port of the last chosen file server (6112 until one is chosen).
uint32_t FileCliGetPort();
