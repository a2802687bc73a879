/* The Windows module: nothing unwinds through it and no start-up file
   registers unwind tables, so the few that the compiler's support library
   brings (64-bit division, operator delete) are left out. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT AFTER .text;
