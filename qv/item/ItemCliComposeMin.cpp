// A minimal composition for the name getters until the composer lands: the name is the base name
// as the server sent it, the info text empty. The composer replaces this file.
#include "qv/item/ItemCliInt.h"

void ItemCliCompose(const ItemCliComposeInput& input, const char16_t** name,
                    const char16_t** info) {
    if (name)
        *name = input.baseName;
    if (info)
        *info = nullptr;
}
