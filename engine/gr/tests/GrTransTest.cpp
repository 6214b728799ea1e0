/*
 * Checks the world, view and projection transform stacks, the view states derived from them and
 * the projection of the visible volume onto a ground grid. The transform calls act on state
 * selected by a transform id, so every test builds its camera through the same calls a renderer
 * would make and then reads back matrices, planes or grid spans. Expected values come from small
 * geometric cases, and the projection's inverse is checked by random sequences of operations.
 * Tests that read view states or the grid call CreateDevice first. Death tests pin the limits and
 * preconditions by the text of the assertion that fires.
 */
#include "engine/gr/GrTrans.h"

#include <cmath>
#include <cstring>
#include <random>

#include "engine/gr/GrId.h"
#include "engine/gr/tests/GrTestFixture.h"

static const float kPi = 3.14159265f;

// Multiplies the current projection by the inverse kept beside it and expects the identity. It
// uses EXPECT, which does not stop the test, so the caller has to look at HasFailure itself.
static void ExpectProjectionInverseIsIdentity() {
    GrMatrix product;
    GrMatrixMultiply(&product, *GrTransformGet(GR_TRANSFORM_PROJECTION),
                     *GrTestGetProjectionInverse());
    for (int i = 0; i < 3; ++i) {
        // The fourth column is included, so a leftover translation fails as well as a wrong 3x3
        // part.
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-4f) << "element " << i << j;
    }
}

TEST_F(GrTest, RandomProjectionOperationsKeepTheInverseStackExact) {
    // The fixed seed makes a failing sequence repeat in the same build, where SCOPED_TRACE then
    // names it.
    std::mt19937 random(1234);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    // The + 2 keeps z between 1 and 3, so the length is at least 1 and the division never meets a
    // zero vector.
    auto unitAxis = [&] {
        Vector3 v = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1) + 2};
        float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vector3{v.x / length, v.y / length, v.z / length};
    };
    const uint32_t P = GR_TRANSFORM_PROJECTION;
    for (int sequence = 0; sequence < 40; ++sequence) {
        SCOPED_TRACE(sequence);
        GrTestResetTransforms();
        // Mirrors the number of pushed levels, so that the pops below stay within what was pushed.
        // It has to start at 0 together with the reset stacks.
        uint32_t depth = 0;
        // One projection between identities and scales near 1 keep the values moderate: the test
        // is about the algebra, not about the rounding of large products.
        bool projected = false;
        for (int step = 0; step < 30; ++step) {
            // Both bounds are inclusive: ops 0 to 10 edit the stack or the matrix, 11 to 14 are
            // the projection-like ones that start from the identity if a projection was already
            // applied.
            int op = std::uniform_int_distribution<int>(0, 14)(random);
            if (op >= 11 && projected) {
                GrTransformIdentity(P);
                projected = false;
            }
            switch (op) {
                case 0:
                    GrTransformIdentity(P);
                    projected = false;
                    break;
                case 1:
                    // At eight levels a push is skipped, which stays well below the stack's own
                    // limit.
                    if (depth < 8) {
                        GrTransformPush(P);
                        ++depth;
                    }
                    break;
                case 2:
                    if (depth) {
                        // Gives 1 to depth levels: at depth 3 the remainder is 0 to 2 and the
                        // count 1 to 3. The test of depth above also keeps the remainder from
                        // dividing by zero.
                        uint32_t count = 1 + random() % depth;
                        GrTransformPop(P, count);
                        depth -= count;
                    }
                    break;
                case 3:
                    if (depth) {
                        uint32_t count = 1 + random() % depth;
                        GrTransformRestore(P, count);
                        // Restore goes back to the matrix saved count levels up but keeps that
                        // level pushed, so one level fewer is lost than with a pop: depth 3 with
                        // count 2 leaves 2, and count 1 leaves the depth as it was.
                        depth -= count - 1;
                    }
                    break;
                case 4:
                    if (depth) {
                        GrTransformPopMultiplyInverse(P);
                        --depth;
                    }
                    break;
                case 5: {
                    // The rows hold a rotation of 0.3 about z with a translation in the fourth
                    // column, so the matrix can always be inverted.
                    const float c = std::cos(0.3f), s = std::sin(0.3f);
                    const float r0[4] = {c, -s, 0, uniform(-2, 2)}, r1[4] = {s, c, 0, 1},
                                r2[4] = {0, 0, 1, uniform(-2, 2)};
                    GrTransformMultiplyRows(P, r0, r1, r2);
                    break;
                }
                case 6:
                    GrTransformTranslate(P, {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
                    break;
                case 7:
                    // The range is symmetric about 1 in the sense of ratios, 0.8 being 1 / 1.25,
                    // so repeated scales drift neither up nor down by much.
                    GrTransformScale(
                        P, {uniform(0.8f, 1.25f), uniform(0.8f, 1.25f), uniform(0.8f, 1.25f)});
                    break;
                case 8:
                    GrTransformScaleUniform(P, uniform(0.8f, 1.25f));
                    break;
                case 9:
                    GrTransformRotate(P, uniform(-3, 3), unitAxis());
                    break;
                case 10:
                    // Eye and target are 10 apart in z, while x and y differ by at most 6 each, so
                    // the view direction is never zero nor parallel to the up vector.
                    GrTransformLookAt(P, {uniform(-5, 5), uniform(-5, 5), -10},
                                      {uniform(-1, 1), uniform(-1, 1), 0}, {0, 1, 0});
                    break;
                case 11:
                    // The negated minimum corner keeps the rectangle around the origin and at
                    // least 2 wide and high, so it cannot collapse.
                    GrTransformOrtho(P,
                                     {-uniform(1, 5), -uniform(1, 5), uniform(1, 5), uniform(1, 5)},
                                     uniform(1, 10));
                    projected = true;
                    break;
                case 12:
                    GrTransformFrustum(
                        P, {-uniform(1, 5), -uniform(1, 5), uniform(2, 5), uniform(1, 5)},
                        uniform(5, 20));
                    projected = true;
                    break;
                case 13:
                    GrTransformPerspective(P, uniform(0.5f, 1.5f), uniform(5, 20), uniform(1, 2.5f),
                                           EGrPerspectiveType(random() % 3));
                    projected = true;
                    break;
                default:
                    GrTransformMapRect(P, {-1, -1, 1, 1}, {0, 0, uniform(1, 3), uniform(1, 3)},
                                       {0.5f, 0.25f}, {1, 1}, false);
                    break;
            }
            // Checking after each operation ties a mismatch to the step that caused it; the return
            // then avoids reporting the same broken inverse for the remaining steps.
            ExpectProjectionInverseIsIdentity();
            if (HasFailure())
                return;
        }
    }
}

// The device receives depth 0 at a 1024th of the far distance and 1 at the far distance.
TEST_F(GrTest, DeviceFormMapsNearAndFarDepthsToZeroAndOne) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, kPi / 2, 1000, 1.5f, GR_PERSPECTIVE_VERTICAL);
    // The near distance is 1000 / 1024 = 0.9765625.
    float v[2][4] = {{0, 0, 1000.0f / 1024, 1}, {0, 0, 1000, 1}};
    // The vectors are transformed in place and keep their w, so the depth is z / w and the
    // division is left to the checks.
    GrTransformProjectVectors(2, v);
    EXPECT_NEAR(v[0][2] / v[0][3], 0, 1e-5f);
    EXPECT_NEAR(v[1][2] / v[1][3], 1, 1e-5f);

    Vector3 out;
    // The last argument picks the far end of the ray (true) or the near end (false). The screen
    // position 0, 0 is the centre and x = 1 the right edge.
    GrTransformUnprojectPoint(&out, 0, 0, true);
    EXPECT_NEAR(out.z, 1000, 1e-2f);
    GrTransformUnprojectPoint(&out, 1, 0, false);
    EXPECT_NEAR(out.z, 1000.0f / 1024, 1e-5f);
    EXPECT_NEAR(out.x, 1000.0f / 1024 * 1.5f, 1e-4f);   // the right edge at 45 degrees
    GrTransformUnprojectDir(&out, 0, 0);
    EXPECT_NEAR(out.z, 1, 0.01f);
}

TEST_F(GrTest, WideScreensKeepTheDiagonalFieldOfViewsHeight) {
    float slopes[2][2];
    const float aspects[2] = {1.777778f, 2.0f};
    for (int i = 0; i < 2; ++i) {
        // Starting again from the identity keeps the first aspect's projection out of the second
        // measurement.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 500, aspects[i],
                               GR_PERSPECTIVE_DIAGONAL);
        GrTransformGetViewSlopes(slopes[i]);
    }
    // Element 1 is the vertical slope and element 0 the horizontal one. With equal heights the
    // widths grow with the aspect, 2.0 / 1.777778 = 1.125, which clears the 1.1 asked for below.
    EXPECT_FLOAT_EQ(slopes[0][1], slopes[1][1]);
    EXPECT_GT(slopes[1][0], slopes[0][0] * 1.1f);
    float vertical =
        GrTransformConvertFov(1.2f, 2.0f, GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_VERTICAL);
    EXPECT_NEAR(
        GrTransformConvertFov(vertical, 2.0f, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_DIAGONAL),
        1.2f, 1e-5f);
    // The three valid types are 0 to 2, so 3 is the first value outside the switch.
    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 1, 1, EGrPerspectiveType(3)),
                 "No valid case for switch variable 'EGrPerspectiveType'");
}

TEST_F(GrTest, PushesAndSlotsHaveFixedLimits) {
    for (int i = 0; i < 29; ++i)
        GrTransformPush(GR_TRANSFORM_WORLD);
    // The thirtieth push is the one refused. A death test runs its statement in a child process,
    // so the 29 pushes here remain for the pop that follows.
    EXPECT_DEATH(GrTransformPush(GR_TRANSFORM_WORLD), "m_pushIndex != PUSH_COUNT");
    GrTransformPop(GR_TRANSFORM_WORLD, 29);
    // Scaling takes a new matrix slot each time, even without a push, so the loop runs out of
    // slots. Those slots are used up in the child process only.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 96; ++i)
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.5f);
        },
        "m_matrixIndex != MATRIX_COUNT");
    // The pop of 29 above emptied the stack, so a single further pop already asks for too much.
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 1), "m_pushIndex >= popCount");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_VIEW, 2), "transform != GR_TRANSFORM_VIEW");
}

TEST_F(GrTest, PushedMatricesStayIntactAndTranslateEditsItsOwnSlotInPlace) {
    const uint32_t W = GR_TRANSFORM_WORLD;
    GrTransformScaleUniform(W, 2);
    const GrMatrix* pushed = GrTransformGet(W);
    GrTransformPush(W);
    GrTransformTranslate(W, {1, 0, 0});   // the pushed slot is protected: a new slot
    const GrMatrix* moved = GrTransformGet(W);
    EXPECT_NE(moved, pushed);
    GrTransformTranslate(W, {1, 0, 0});   // its own slot: in place
    EXPECT_EQ(GrTransformGet(W), moved);
    // The translations are applied inside the scale of 2: each moves x by 2 * 1, and two of them
    // give 4.
    EXPECT_FLOAT_EQ(moved->m[0][3], 4);
    EXPECT_FLOAT_EQ(pushed->m[0][3], 0);
    GrTransformIdentity(W);
    EXPECT_EQ(GrTransformGet(W)->m[0][0], 1);
    GrTransformPop(W, 1);
    // The same address, not just equal values: popping goes back to the saved slot without copying
    // it.
    EXPECT_EQ(GrTransformGet(W), pushed);
    EXPECT_EQ(pushed->m[0][0], 2);

    // Restore returns to the saved matrix and keeps the level.
    GrTransformPush(W);
    GrTransformScaleUniform(W, 3);
    GrTransformRestore(W, 1);
    EXPECT_EQ(GrTransformGet(W), pushed);
    GrTransformPop(W, 1);
}

TEST_F(GrTest, SetProductLoadsTheProductToTheBitInTheSlotSetWouldUse) {
    const uint32_t W = GR_TRANSFORM_WORLD;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-3, 3);
    auto random = [&](uint32_t flags) {
        GrMatrix m;
        for (auto& row : m.m) {
            // About one element in eight is a zero, half of those negative. Positive and negative
            // zero compare equal as floats, so only the memcmp below can tell whether the product
            // keeps the sign.
            for (float& v : row)
                v = rng() % 8 ? value(rng) : (rng() % 2 ? 0.0f : -0.0f);
        }
        m.flags = flags;
        return m;
    };
    for (int round = 0; round < 200; ++round) {
        const GrMatrix parent = random(GR_MATRIX_SCALE), local = random(GR_MATRIX_ROTATION);
        GrMatrix expected;
        GrMatrixMultiply(&expected, parent, local);
        GrTransformSet(W, &parent);
        GrTransformPush(W);
        GrTransformSet(W, &local);
        // The slot that Set chose for this level; SetProduct has to land in the same one in both
        // passes.
        const GrMatrix* slot = GrTransformGet(W);
        // Once from the level below, once from the level's own slot, which the product replaces.
        for (bool own : {false, true}) {
            // With own set, the parent is loaded into the level's own slot, so the product is
            // written over the matrix it is computed from. Otherwise Restore makes the pushed
            // parent current, and that one must stay untouched.
            if (own)
                GrTransformSet(W, &parent);
            else
                GrTransformRestore(W, 1);
            GrTransformSetProduct(W, local);
            ASSERT_EQ(GrTransformGet(W), slot);
            // Comparing the whole structure covers the flags as well as the elements.
            ASSERT_EQ(std::memcmp(slot, &expected, sizeof expected), 0) << round << " " << own;
        }
        GrTransformPop(W, 1);
    }
    EXPECT_DEATH(GrTransformSetProduct(GR_TRANSFORM_PROJECTION, GrMatrix{}),
                 "transform != GR_TRANSFORM_PROJECTION");
}

TEST_F(GrTest, PopMultiplyInverseExpressesTheSavedMatrixRelativeToTheCurrentOne) {
    const uint32_t W = GR_TRANSFORM_WORLD;
    GrTransformTranslate(W, {5, 0, 0});
    GrTransformPush(W);
    GrTransformTranslate(W, {2, 3, 0});
    // The current matrix has moved by (7, 3) in total and the saved one by (5, 0); the difference
    // is what remains on the level below.
    GrTransformPopMultiplyInverse(W);   // (T5 T2,3)^-1 T5 = T(-2,-3)
    EXPECT_FLOAT_EQ(GrTransformGet(W)->m[0][3], -2);
    EXPECT_FLOAT_EQ(GrTransformGet(W)->m[1][3], -3);
}

TEST_F(GrTest, ViewStatesFollowTheCameraAndAreRecycled) {
    CreateDevice();
    CIGrViewState* view = GrViewStateGetCurrent();
    uint32_t id;
    const Plane* planes;
    float depth;
    uint32_t occluders;
    const Plane* occluderPlanes;
    GrViewStateGetInfo(view, &id, &planes, &depth, &occluders, &occluderPlanes);
    EXPECT_TRUE(GrIdManagerIsValid(DDI_ID_VIEW_STATE, id));

    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 2, 3});
    EXPECT_EQ(GrViewStateGetCurrent(), view);   // the world is not the camera

    GrTransformTranslate(GR_TRANSFORM_VIEW, {0, 0, -5});
    // The id is already invalid right after the view changed, before anyone asks for the current
    // state again.
    EXPECT_FALSE(GrIdManagerIsValid(DDI_ID_VIEW_STATE, id));   // released to the spares
    CIGrViewState* next = GrViewStateGetCurrent();
    EXPECT_EQ(next, view);   // the spare record, registered again
    GrViewStateGetInfo(next, &id, &planes, &depth, &occluders, &occluderPlanes);
    EXPECT_TRUE(GrIdManagerIsValid(DDI_ID_VIEW_STATE, id));

    // The back end pulls the matrices by id: the eye is the camera position.
    float viewMatrix[16], projection[16], eye[4];
    GrFakeDdiCallbacks().DdiCbNodeTransforms(id, viewMatrix, projection, eye);
    // The view moves the world by -5 in z, so its inverse puts the camera at +5.
    EXPECT_FLOAT_EQ(eye[2], 5);
    // Element 14 is row 3, column 2 of a 4x4 matrix stored by rows, whereas GrMatrix holds its
    // translation in column 3.
    EXPECT_FLOAT_EQ(viewMatrix[14], -5);   // the translation row of the device form
}

TEST_F(GrTest, PerspectiveVolumeHasOutwardPlanesAndTheExpectedDepth) {
    CreateDevice();
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, kPi / 2, 100, 1, GR_PERSPECTIVE_VERTICAL);
    const Plane* planes;
    const Vector3* corners;
    CIGrViewState* view = GrViewStateGetCurrent();
    GrViewStateGetVolume(view, &planes, &corners);
    // At 45 degrees to each side the half extent equals the distance, so the far corners lie at
    // 100 in x and y.
    EXPECT_NEAR(corners[1].x, -100, 0.01f);
    EXPECT_NEAR(corners[1].y, -100, 0.01f);
    EXPECT_NEAR(corners[3].z, 100, 0.01f);
    for (int i = 0; i < 5; ++i) {
        const Plane& p = planes[i];
        // The point (0, 0, 50) is inside the volume and gets a negative value from a plane whose
        // normal points outward.
        EXPECT_LT(p.a * 0 + p.b * 0 + p.c * 50 + p.d, 0) << "plane " << i;   // inside
    }
    uint32_t id, count;
    const Plane* unused;
    const Plane* occluders;
    float depth;
    GrViewStateGetInfo(view, &id, &unused, &depth, &count, &occluders);
    // The depth is the span from near to far: 100 - 0.09765625, about 99.9.
    EXPECT_NEAR(depth, 100 - 100.0f / 1024, 0.01f);

    // An occluder seen from its back turns round: the eye stays on its positive side.
    const Vector3 quads[2][4] = {{{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}},
                                 {{-1, 1, 10}, {1, 1, 10}, {1, -1, 10}, {-1, -1, 10}}};
    GrTransformAddOccluders(2, quads);
    GrViewStateGetInfo(view, &id, &unused, &depth, &count, &occluders);
    // Five planes per quad, so the second occluder starts at index 5. Both quads cover the same
    // square with opposite winding, and their first planes must come out facing the same way.
    ASSERT_EQ(count, 10u);
    EXPECT_GT(occluders[0].d, 0);   // the eye is at the origin
    EXPECT_GT(occluders[5].d, 0);
    EXPECT_NEAR(occluders[0].c, occluders[5].c, 1e-6f);

    // A new camera starts without occluders; an orthographic volume's planes point out too
    // (normalised with the fast reciprocal square root: a few tenths off at these distances).
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-10, -10, 10, 10}, 100);
    // The projection changed, so the state has to be fetched again; the old pointer describes the
    // former camera.
    view = GrViewStateGetCurrent();
    GrViewStateGetInfo(view, &id, &unused, &depth, &count, &occluders);
    EXPECT_EQ(count, 0u);
    GrViewStateGetVolume(view, &planes, &corners);
    for (int i = 0; i < 5; ++i) {
        const Plane& p = planes[i];
        // The point is 10 away from the four sides and 50 from the far plane at 100, which is
        // plane 4.
        EXPECT_NEAR(p.a * 0 + p.b * 0 + p.c * 50 + p.d, i == 4 ? -50 : -10, 0.5f) << "plane " << i;
    }
}

// A camera high above (255, 255) looking straight down sees the square 10..500 of the ground.
TEST_F(GrTest, GroundGridOfAStraightDownCamera) {
    CreateDevice();
    // The rectangle is measured at the distance 1000: 255 - 245 = 10 and 255 + 245 = 500 on the
    // ground.
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-245, -245, 245, 245}, 1000);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {255, 255, 1000}, {255, 255, 0}, {0, 1, 0});
    const float step[2] = {192, 192};
    const int32_t range[2] = {-1, 4};
    int32_t rows[5][2];
    int32_t bounds[4];
    GrCullProjectToGrid(step, range, rows, bounds);
    // Spans are first cell and one past the last. 10 / 192 falls in cell 0 and 500 / 192 = 2.6 in
    // cell 2, giving {0, 3}. Rows -1 and 3 lie outside, row 3 starting at 576, and report the
    // empty span {0, 0}.
    const int32_t want[5][2] = {{0, 0}, {0, 3}, {0, 3}, {0, 3}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i][0], want[i][0]) << "row " << range[0] + i;
        EXPECT_EQ(rows[i][1], want[i][1]) << "row " << range[0] + i;
    }
    EXPECT_EQ(bounds[0], 0);
    EXPECT_EQ(bounds[1], 0);
    EXPECT_EQ(bounds[2], 3);
    EXPECT_EQ(bounds[3], 3);

    const int32_t empty[2] = {0, 0};
    int32_t only[4] = {};
    // An empty row range allows a null row array, and the bounds are still filled in.
    GrCullProjectToGrid(step, empty, nullptr, only);
    EXPECT_EQ(only[2], 3);
    EXPECT_DEATH(GrCullProjectToGrid(step, range, nullptr, only),
                 "horzLineData \\|\\| \\(horzLineRange.min == horzLineRange.max\\)");
}

// A wide camera looking along the ground: its sides bound a wedge (both edges of a side give the
// same line, kept once) and each row's span covers the part of the wedge inside it.
TEST_F(GrTest, GroundGridOfALevelCamera) {
    CreateDevice();
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, kPi / 2, 1000, 4, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 10}, {0, 100, 10}, {0, 0, 1});
    const float step[2] = {100, 100};
    const int32_t range[2] = {0, 10};
    int32_t rows[10][2];
    int32_t bounds[4];
    GrCullProjectToGrid(step, range, rows, bounds);
    // The bounds are minimum x, minimum y, maximum x, maximum y in cells: the far distance 1000 is
    // 10 cells of 100, and the 45 degree sides reach as far out in x.
    EXPECT_EQ(bounds[0], -10);
    EXPECT_EQ(bounds[1], 0);
    EXPECT_EQ(bounds[2], 10);
    EXPECT_EQ(bounds[3], 10);
    // Row 3, for example, covers y from 300 to 400; at 400 the wedge reaches 400 to either side,
    // so its span is -4 to 4.
    for (int row = 0; row < 10; ++row) {
        // The wedge |x| <= y: the band's top edge bounds it.
        EXPECT_EQ(rows[row][0], -(row + 1)) << "row " << row;
        EXPECT_EQ(rows[row][1], row + 1) << "row " << row;
    }
}
