// Stand-ins for the score chart window and the score summary: each records its calls
// (platform/stub/Stub.h).
#include "qv/ui/game/score/ScoreWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t ScoreChartDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("ScoreChartDlgProc", hdr, payload, out);
}

uint32_t ScoreSummaryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("ScoreSummaryProc", hdr, payload, out);
}

uint32_t ScoreBoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("ScoreBoxProc", hdr, payload, out);
}
