// The client functions behind the account dialogs, replaceable as a whole by tests.
#include "base/rtl/Assert.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/win32/GcPortal.h"
#include "qv/ui/account/ActDlg.h"

static int ActClientSecondaryAuth(const char16_t* code, uint32_t remember) {
    return GcPortalSecondaryAuth(reinterpret_cast<uintptr_t>(code), remember);
}

// The account record's first field is the account's name.
static const char16_t* ActClientHeldAccountName() {
    const CharCliAccountData* account = CharCliGetAccountData();
    return account ? account->name.c_str() : nullptr;
}

static const ActDlgClient s_clientDefault = {
    ActClientSecondaryAuth,   GcGetGameAccountList, ActClientHeldAccountName,
    GcRequestEmailValidation, GcChangeEmail,        GcCancelRequest,
    GcGetAccountEmail,        GcGetServerTerritory,
};

// Set only by tests, between dialogs.
static ActDlgClient s_client = s_clientDefault;

void ActDlgSetClient(const ActDlgClient* client) {
    s_client = s_clientDefault;
    if (!client)
        return;
    // Field by field: a test fills only what it answers for.
    auto pick = [](auto* field, auto given) {
        if (given)
            *field = given;
    };
    pick(&s_client.secondaryAuth, client->secondaryAuth);
    pick(&s_client.getGameAccountList, client->getGameAccountList);
    pick(&s_client.heldAccountName, client->heldAccountName);
    pick(&s_client.requestEmailValidation, client->requestEmailValidation);
    pick(&s_client.changeEmail, client->changeEmail);
    pick(&s_client.cancelRequest, client->cancelRequest);
    pick(&s_client.getAccountEmail, client->getAccountEmail);
    pick(&s_client.getServerTerritory, client->getServerTerritory);
}

const ActDlgClient& ActDlgGetClient() {
    return s_client;
}
