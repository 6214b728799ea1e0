// net/msg/tests/MsgDispatchTesting.h: hands a native record {id, fields} straight to the stub a
// client module registered for its id on a channel, in a buffer of the channel's largest record
// (the unpacker's guarantee to its stubs). For tests of the modules' receive stubs; the caller's
// thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/msg/MsgChannel.h"

inline void MsgTestDispatchNative(MsgChannel* channel, uint32_t maxRecordBytes,
                                  const std::vector<uint32_t>& record) {
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel, record[0]);
    ASSERT_TRUE(entry) << record[0];
    std::vector<uint32_t> buffer(maxRecordBytes / 4 + 1);
    memcpy(buffer.data(), record.data(), record.size() * 4);
    EXPECT_EQ(entry->dispatch(buffer.data(), nullptr), 1);
}
