// qv/ui/game/book/BookWnd.h: the book reader ("Book"), opened on an item the player reads. Game
// view thread. Not built yet: a recording stand-in (BookWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Message 70 {book item, sound file} opens the book, or closes it when it shows that item.
uint32_t BookReaderProc(const FrameMsgHdr* hdr, void* payload, void* out);
