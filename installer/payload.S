/* The launcher, stripped, as bytes of this program: the build names the file
   in TOLVANE_PAYLOAD_FILE, and the assembler's .incbin copies it in, so no
   tool of our own runs at build time. Its length follows as a 64-bit count. */
  .section .rodata.tolvane_payload, "a"
  .balign 16
  .globl tolvane_payload
  .type tolvane_payload, @object
tolvane_payload:
  .incbin TOLVANE_PAYLOAD_FILE
tolvane_payload_end:
  .size tolvane_payload, tolvane_payload_end - tolvane_payload

  .balign 8
  .globl tolvane_payload_size
  .type tolvane_payload_size, @object
tolvane_payload_size:
  .quad tolvane_payload_end - tolvane_payload
  .size tolvane_payload_size, 8

  /* No executable stack. */
  .section .note.GNU-stack, "", @progbits
