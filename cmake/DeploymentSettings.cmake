# Values the service operator chooses. The defaults point at the development stack in
# devstack/, so a plain build talks to it; a release build overrides them.
set(VANTREL_DRIVE_C_DEFAULT "/var/lib/vantrel/drive_c" CACHE STRING "Directory that stands in for drive C: on Linux")
# Entropy of machine-protected text: 18 ASCII characters, never changed once released,
# since text protected with one value reads back only with the same value.
set(VANTREL_PROTECTION_ENTROPY "Vantrel-Corlix-v1!" CACHE STRING "Entropy text of machine-protected files")
add_compile_definitions(VANTREL_PROTECTION_ENTROPY="${VANTREL_PROTECTION_ENTROPY}")
