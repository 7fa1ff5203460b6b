// Resource ids, shared by the resource script and the code.
#pragma once

#define CreditsDialogId 104
#define BackgroundBitmapId 120
#define ParticleBitmapId 121
#define FontBitmapId 123
#define SaverIconId 1
#define SaverNameStringId 1
