// tools/model/ModelProps.h: the realm's map props, generated in code: a tree, a rock, a hut whose
// collision runs hold a portal through its door, a fence and a flag. Each carries outline runs in
// its collision chunks (a loop per polygon, flag 2 on a loop's last point) and its bounds. Not
// part of the client. Any thread.
#pragma once
#include <string>

#include "tools/model/ModelWriter.h"

MdwModel ModelPropsTree(const std::u16string& textureName);
MdwModel ModelPropsRock(const std::u16string& textureName);
// The hut's outside wall (polygon 1) and its floor (polygon 2) meet at the door, portal 1.
MdwModel ModelPropsHut(const std::u16string& textureName);
MdwModel ModelPropsFence(const std::u16string& textureName);
// A pole with a cloth flag that has only its packed form: serve it compressed.
MdwModel ModelPropsFlag(const std::u16string& textureName);
