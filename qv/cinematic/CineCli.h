// qv/cinematic/CineCli.h: the cinematics client as the other client modules call it. Main event
// context thread. A stand-in for now (CineCliStub.cpp).
#pragma once

// The mission client's leave sequence resets the cinematics client.
void CineCliReset();
