// Puts a .res file into an image between two global symbols: the program's
// dralinResourceData..End, or, built with DRALIN_RES_MODULE, a loadable
// module's dralinModuleResources..End. The names differ so that the program's
// blob, exported to the modules, never stands in for a module's own. The
// build names the file in DRALIN_RES_FILE.
#ifdef DRALIN_RES_MODULE
#define DRALIN_RES_START "dralinModuleResources"
#define DRALIN_RES_END "dralinModuleResourcesEnd"
#else
#define DRALIN_RES_START "dralinResourceData"
#define DRALIN_RES_END "dralinResourceEnd"
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".globl " DRALIN_RES_START
    "\n"
    ".type " DRALIN_RES_START ", @object\n" DRALIN_RES_START
    ":\n"
    ".incbin \"" DRALIN_RES_FILE
    "\"\n"
    ".globl " DRALIN_RES_END
    "\n"
    ".type " DRALIN_RES_END ", @object\n" DRALIN_RES_END
    ":\n"
    ".previous\n");
