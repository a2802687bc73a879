# Which builds an end-to-end script exercises: KAZ_E2E_FLAVOURS, a list of
# native, win64 and win32 (all three when unset). The win32 programs run
# only where Wine starts 32-bit programs: on a kernel that runs them, or
# inside scripts/with-i386-qemu.sh. scripts/test.sh runs every script for
# native and win64, and the scripts that source this file once more for
# win32 alone, inside that wrapper.
flavour_wanted() {
  case " ${KAZ_E2E_FLAVOURS:-native win64 win32} " in
    *" $1 "*) return 0 ;;
  esac
  return 1
}
