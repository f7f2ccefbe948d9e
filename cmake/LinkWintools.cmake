# Links DIR/<name> -> ../vantrel-wintools for every name in NAMES.
foreach(name IN LISTS NAMES)
  file(CREATE_LINK ../vantrel-wintools "${DIR}/${name}" SYMBOLIC)
endforeach()
