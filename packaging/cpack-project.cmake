# Read by CPack as it makes each package: the file times in the package are
# those of SOURCE_DATE_EPOCH, set here from the sources' date when the
# environment does not set it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_SEGUNDOS_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SEGUNDOS_SOURCE_DATE_EPOCH}")
endif()
