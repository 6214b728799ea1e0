// The composite stand-in's player models: the whole model file of the appearance's profession and
// sex, from the table the realm serves its character files by.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/testing/Testing.h"
#include "engine/model/MdlModel.h"
#include "platform/stub/Stub.h"
#include "qv/composite/Cps.h"
#include "qv/const/CharData.h"
#include "qv/const/ConstChar.h"

namespace {

uint32_t Appearance(uint32_t profession, uint32_t sex) {
    return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearancePack(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearancePack(CHAR_APPEARANCE_FACE, 3);
}

// The file the stand-in creates its player model from.
std::string CreatedModel(uint32_t appearance) {
    // An empty archive: the model is the missing file's stand-in shape under the file's name.
    CTestDefaultArchive archive;
    HModel model = nullptr;
    HCompositePlayer player = CpsPlayerCreate(3, appearance, {1, 2, 3}, &model);
    EXPECT_NE(model, nullptr);
    std::string created;
    if (ModelInstance* instance = model ? IModelFromHandle(model) : nullptr)
        created = StubText(instance->m_geom->m_name);
    HandleRelease(model);
    MdlDeleteUnused();
    HandleRelease(player);
    return created;
}

std::string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return StubText(path);
}

}   // namespace

TEST(CpsStub, PlayerModelIsTheFileOfItsProfessionAndSex) {
    std::set<uint32_t> files;
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            SCOPED_TRACE(testing::Message() << profession << "/" << sex);
            const uint32_t fileId = ConstCharGetModelFileId(profession, sex);
            EXPECT_TRUE(files.insert(fileId).second);
            EXPECT_EQ(CreatedModel(Appearance(profession, sex)), ArchivePath(fileId));
        }
    }
    EXPECT_EQ(files.size(), 20u);
    EXPECT_EQ(*files.begin(), CONST_CHAR_MODEL_FIRST_FILE_ID);
    EXPECT_EQ(*files.rbegin(), CONST_CHAR_MODEL_FIRST_FILE_ID + 19);
}

// A server's appearance names any profession: one without a model file gets the empty model.
TEST(CpsStub, AppearanceWithoutAModelFileGetsTheEmptyModel) {
    const uint32_t professionBits = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, ~0u);
    for (uint32_t profession : {0u, uint32_t(CHAR_PROFESSIONS), professionBits >> 20}) {
        SCOPED_TRACE(profession);
        EXPECT_EQ(ConstCharGetModelFileId(profession, 0), 0u);
        EXPECT_EQ(CreatedModel(Appearance(profession, 0)), "composite");
    }
    EXPECT_EQ(ConstCharGetModelFileId(1, 2), 0u);
}
