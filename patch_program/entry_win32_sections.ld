/* The linker script of the Windows patch program, in place of the linker's
   own. The image must stay below 20,000 bytes, and every section of a PE file
   is padded to 512 bytes on disk: the program's read-only data shares the
   code section (both are read-only), which saves one section's padding.
   The program starts without the C run-time (entry_win32_runtime.cc), so it
   has no constructor lists, thread-local data or run-time pseudo
   relocations, and nothing registers DWARF unwind tables: the tables that
   libgcc's helpers (64-bit division on x86) bring along are dropped. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.rdata)
    *(SORT(.rdata$*))
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(SORT(.data$*))
  }
  .pdata BLOCK(__section_alignment__) :
  {
    KEEP(*(.pdata*))
  }
  .xdata BLOCK(__section_alignment__) :
  {
    KEEP(*(.xdata*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.eh_frame) *(.eh_frame$*)
    *(.debug$S) *(.debug$T) *(.debug$F)
    *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*)
  }
  .idata BLOCK(__section_alignment__) :
  {
    KEEP(SORT(*)(.idata$2))
    KEEP(SORT(*)(.idata$3))
    /* These zeroes end the import list. */
    LONG(0); LONG(0); LONG(0); LONG(0); LONG(0);
    KEEP(SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP(SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP(SORT(*)(.idata$6))
    KEEP(SORT(*)(.idata$7))
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP(*(.rsrc))
    KEEP(*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
}
