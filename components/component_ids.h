// Resource ids of the password components' dialogs.
#pragma once

#define VerifyDialogId 200
#define SetDialogId 201
#define ChangeDialogId 202

#define PasswordField 1001
#define MessageText 1002
#define OldPasswordField 1003
#define NewPasswordField 1004
#define ConfirmPasswordField 1005
