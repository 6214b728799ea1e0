// The realm's character pieces (tools/composite), as a client stores them when they arrive,
// assembled by the player composite: every profession and sex makes a character, not the
// placeholder.
#include <gtest/gtest.h>

#include "qv/composite/CpsPlayer.h"
#include "qv/composite/tests/CpsTesting.h"
#include "qv/const/CharData.h"
#include "tools/composite/CompositeTool.h"

namespace {

TEST_F(CpsTest, TheRealmsPiecesMakeEveryProfessionAndSex) {
    const std::vector<uint8_t> data = CompositeToolDataFile();
    ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
    // Every file on stream 0, the models compressed, as downloaded.
    for (uint32_t fileId : CompositeToolFileIds())
        WriteStream(fileId, MDL_STREAM_COMPRESSED, CompositeToolFileContent(fileId));
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            SCOPED_TRACE(testing::Message() << "profession " << profession << " sex " << sex);
            // Character select's and the world's kind of composite.
            const uint32_t appearance =
                CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
                CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex);
            HModel model = nullptr;
            KeepComposite(CpsPlayerCreate(CPS_PLAYER_SKELETON_2 | CPS_PLAYER_MODEL_FLAGS, 0,
                                          appearance, 0, &model, nullptr));
            Keep(model);
            CpsProcessPending();
            EXPECT_EQ(ModelIsReady(model), 1u);
        }
    }
}

}   // namespace
