# Links DIR/<name> -> ../PROGRAM for every name in NAMES.
foreach(name IN LISTS NAMES)
  file(CREATE_LINK ../${PROGRAM} "${DIR}/${name}" SYMBOLIC)
endforeach()
