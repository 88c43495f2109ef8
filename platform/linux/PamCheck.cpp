// The PAM module: the password check of PamOwnerAuthentication, so that
// libpam and what it brings load with the first check.
#include "platform/OwnerAuthentication.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Credentials
{
    const char *user;
    const char *password;
};

void freeAnswers(pam_response *answers, int count)
{
    for (int j = 0; j < count; ++j)
        if (answers[j].resp) {
            explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
            std::free(answers[j].resp);
        }
    std::free(answers);
}

// Answers PAM's prompts: the password for hidden prompts, the user name for
// visible ones; messages need no answer.
int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto *credentials = static_cast<const Credentials *>(data);
    auto *answers = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char *text = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: text = credentials->password; break;
        case PAM_PROMPT_ECHO_ON: text = credentials->user; break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO: break;
        default:
            freeAnswers(answers, i);
            return PAM_CONV_ERR;
        }
        if (text && !(answers[i].resp = strdup(text))) {
            freeAnswers(answers, i);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

} // namespace

// `password` is zero-terminated and holds no other zero byte.
extern "C" __attribute__((visibility("default"))) int nimbrella_pam_check(const char *service, const char *user,
                                                                         const char *password)
{
    using Result = OwnerAuthentication::Result;
    Credentials credentials{user, password};
    pam_conv conversation{converse, &credentials};
    pam_handle_t *handle = nullptr;
    int status = pam_start(service, user, &conversation, &handle);
    Result result = Result::unavailable;
    if (status == PAM_SUCCESS) {
        status = pam_authenticate(handle, PAM_SILENT);
        if (status == PAM_SUCCESS)
            status = pam_acct_mgmt(handle, PAM_SILENT);
        // An expired password still proves who is there.
        result = (status == PAM_SUCCESS || status == PAM_NEW_AUTHTOK_REQD) ? Result::accepted
            : (status == PAM_AUTH_ERR || status == PAM_USER_UNKNOWN || status == PAM_MAXTRIES || status == PAM_PERM_DENIED
               || status == PAM_ACCT_EXPIRED) ? Result::refused
                                               : Result::unavailable;
        pam_end(handle, status);
    }
    return int(result);
}
