# Include directories by layer. Code names a header by its layer
# ("support/platform.h", "jam/jam_message_base.h"). Each library of src/
# exports one directory that holds a single link, LAYER -> src/LAYER, so a
# library sees its own layer and, through what it links, the layers below
# it, never a layer above it or beside it.
set(VANTREL_LAYER_ROOT ${PROJECT_BINARY_DIR}/layers)

function(vantrel_layer_includes target layer)
  set(dir ${VANTREL_LAYER_ROOT}/${layer})
  file(MAKE_DIRECTORY ${dir})
  # Made afresh at every configure, so a moved source tree is followed.
  file(REMOVE ${dir}/${layer})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${dir}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
endfunction()
