// Puts a .res file into the program image as dralinResourceData..End. The
// build names the file in DRALIN_RES_FILE.
asm(".section .rodata\n"
    ".balign 16\n"
    ".globl dralinResourceData\n"
    "dralinResourceData:\n"
    ".incbin \"" DRALIN_RES_FILE
    "\"\n"
    ".globl dralinResourceEnd\n"
    "dralinResourceEnd:\n"
    ".previous\n");
