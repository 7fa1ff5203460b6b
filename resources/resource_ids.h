// Resource ids, shared by the resource script and the code.
#pragma once

#define CreditsDialogId 104
