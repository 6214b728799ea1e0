#include "base/services/Version.h"

#include <gtest/gtest.h>

#include <string>

// Each converter appends the letter of its step, so the output names the steps that ran.
static int AppendStep(uint32_t bytes, const uint8_t* data, void* context, TArray<uint8_t>* out) {
    EXPECT_EQ(out->Count(), 0u);   // emptied before every step
    out->Append(data, bytes);
    out->Add(uint8_t('a' + *static_cast<uint32_t*>(context)));
    ++*static_cast<uint32_t*>(context);
    return 1;
}

static int Refuse(uint32_t, const uint8_t*, void*, TArray<uint8_t>*) {
    return 0;
}

static std::string Text(const TArray<uint8_t>& array) {
    return std::string(array.begin(), array.end());
}

TEST(DataConvertVersions, RunsStepsUntilMissingOrFailedConverter) {
    const FDataConvert all[] = {AppendStep, AppendStep, AppendStep, AppendStep};
    const FDataConvert gapAt2[] = {AppendStep, AppendStep, nullptr, AppendStep};
    const FDataConvert failAt1[] = {AppendStep, Refuse, AppendStep, AppendStep};
    struct Case {
        const FDataConvert* procs;
        uint32_t from, to;
        uint32_t reached;
        std::string want;
    };
    const Case cases[] = {
        {all, 0, 4, 4, "xabcd"},    // four steps: the last one wrote into the caller's array
        {all, 1, 4, 4, "xabc"},     // three steps: the last one wrote into the temporary array
        {all, 2, 2, 2, "x"},        // no step: the input is copied
        {gapAt2, 0, 4, 2, "xab"},   // the data of version 2
        {failAt1, 0, 4, 1, "xa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        uint32_t step = 0;
        TArray<uint8_t> out;
        out.Add('?');   // stale content is replaced
        const uint8_t input[] = {'x'};
        EXPECT_EQ(DataConvertVersions(1, input, c.from, c.to, c.procs, &step, &out), c.reached);
        EXPECT_EQ(Text(out), c.want);
    }
}
