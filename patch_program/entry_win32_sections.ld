/* The whole layout of the Windows patch program's image, in place of the
   linker's own script, for both the 32-bit and the 64-bit build.

   Every section takes whole 512-byte blocks of the file, and the image must
   end before offset 20000, where its payload may begin. So the read-only
   data shares the code's section, as many linkers of the Windows 95 era
   did: both are only read, and code pages are readable on every Windows.
   The import descriptors and address tables keep a section of their own
   (the loader writes the address tables); the lookup tables and the names,
   which it only reads, go with the read-only data, so that one section's
   last block is partly empty instead of two. The zero-filled data (no room
   in the file), the resources and the base relocations have their own.

   The program starts without the C run-time (entry_win32_runtime.cc), so
   nothing registers DWARF unwind tables, and it throws no exceptions: the
   tables that libgcc's helpers (64-bit division on x86) bring along are
   never read and are dropped. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    /* The static constructors, which the program's start runs between
       these two symbols (named for both builds: 32-bit C names begin with
       an extra underscore). */
    . = ALIGN(8);
    ___patch_constructors_start = .;
    __patch_constructors_start = .;
    KEEP (*(.ctors))
    KEEP (*(.ctor))
    KEEP (*(SORT_BY_NAME(.ctors.*)))
    ___patch_constructors_end = .;
    __patch_constructors_end = .;
    *(.rdata)
    *(SORT(.rdata$*))
    /* The import lookup tables and the names they point to: the loader
       only reads them (see .idata). */
    . = ALIGN(8);
    KEEP (SORT(*)(.idata$4))
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .pdata BLOCK(__section_alignment__) :
  {
    KEEP (*(.pdata*))
  }
  .xdata BLOCK(__section_alignment__) :
  {
    KEEP (*(.xdata*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.eh_frame)
    *(.eh_frame$*)
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
  /* As the linker's own script has it: import descriptors, their end, the
     lookup tables and the address tables side by side, then the names. */
  .idata BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    . = ALIGN(8);
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
}
