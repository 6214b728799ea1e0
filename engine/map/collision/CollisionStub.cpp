// Stand-in for the collision outlines of a map: an empty member that accepts any body and records
// its calls; a conversion copies the body as it stands.
#include "engine/map/collision/Collision.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Collision {
    uint32_t unused = 0;
};

Collision* CollisionCreate() {
    StubRecord("CollisionCreate");
    return new Collision;
}

Collision* CollisionCreateFromData(uint32_t bytes, const void* body) {
    StubRecordf("CollisionCreateFromData", "%u", bytes);
    return new Collision;
}

void CollisionDestroy(Collision* collision) {
    ASSERT(collision);
    StubRecord("CollisionDestroy");
    delete collision;
}

void CollisionAddToPathBuilder(Collision* collision, TArray<PathCollisionPoint>* points,
                               TArray<Vector2>* portalPoints) {
    StubRecord("CollisionAddToPathBuilder");
}
