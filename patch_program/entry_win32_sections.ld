/* Added to the linker's own script for the Windows patch program. The
   program starts without the C run-time (entry_win32_runtime.cc), so nothing
   registers DWARF unwind tables, and it throws no exceptions: the tables that
   libgcc's helpers (64-bit division on x86) bring along are never read. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) *(.eh_frame$*) }
}
INSERT AFTER .text;
