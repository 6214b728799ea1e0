// engine/map/terrain/Trn.h: the terrain's constant tessellation tables. Entry thread, before the
// entry point and before any terrain chunk exists; the tables do not change afterwards.
#pragma once

// The three builders, called once each and in this order: each reads what the one before built.
void TrnTablesBuild1();
void TrnTablesBuild2();
void TrnTablesBuild3();
