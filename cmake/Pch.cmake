# Precompiled headers for every target that compiles against Qt: most of a unit's
# preprocessing is the same Qt and standard headers. Included after all the
# folders, so it finds the targets wherever they are declared.
#
# Four headers, by what a target reaches (QtWidgets or only QtCore, with gtest or
# without), are each built once in a host below; a target reuses its host's when
# its compile options match the host's, and builds its own from the same list
# when they do not (a header is only valid with the flags it was built with, e.g.
# the effects' -ffp-contract=off). The hosts carry no definitions but Qt's and
# gtest's, so every user defines at least what its header was built with.

option(SV_PCH "Precompile the Qt headers" ON)
if(NOT SV_PCH)
  return()
endif()

set(SV_PCH_STD <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <string> <vector>)
set(SV_PCH_CORE_HEADERS ${SV_PCH_STD}
  <QByteArray> <QDir> <QFile> <QFileInfo> <QObject> <QString> <QStringList> <QTimer>)
set(SV_PCH_WIDGETS_HEADERS ${SV_PCH_CORE_HEADERS}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QMdiArea> <QMdiSubWindow> <QMenu>
  <QMouseEvent> <QPainter> <QPointer> <QPushButton> <QRadioButton> <QVBoxLayout> <QWidget>)
set(SV_PCH_TEST_HEADERS <QTemporaryDir> <gtest/gtest.h>)
# GCC 12 loses the system-header status of a precompiled <string>, and then
# reports its -Warray-bounds false positive on string concatenation in these.
set(SV_PCH_SKIP)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SV_PCH_SKIP ${CMAKE_SOURCE_DIR}/bench/play_control_bench.cpp)
endif()
# A target of its own flags gets its own header only when it has enough units to repay it.
set(SV_PCH_OWN_MIN_SOURCES 3)

set(SV_PCH_SOURCE ${CMAKE_BINARY_DIR}/sv_pch_host.cpp)
file(CONFIGURE OUTPUT ${SV_PCH_SOURCE} CONTENT "// Builds a shared precompiled header.\n")

# The host of kind (core or widgets, _tests for gtest users); its header list in out.
function(sv_pch_host kind tests out_host out_headers)
  set(host sv_pch_${kind})
  set(headers ${SV_PCH_CORE_HEADERS})
  set(libs Qt6::Core)
  if(kind STREQUAL "widgets")
    set(headers ${SV_PCH_WIDGETS_HEADERS})
    set(libs Qt6::Widgets)
  endif()
  if(tests)
    string(APPEND host _tests)
    list(APPEND headers ${SV_PCH_TEST_HEADERS})
    list(APPEND libs GTest::gtest)
  endif()
  if(NOT TARGET ${host})
    add_library(${host} OBJECT ${SV_PCH_SOURCE})
    target_link_libraries(${host} PRIVATE ${libs})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  set(${out_host} ${host} PARENT_SCOPE)
  set(${out_headers} ${headers} PARENT_SCOPE)
endfunction()

# Every buildsystem target below dir.
function(sv_pch_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    sv_pch_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# True when target's usage requirements (through its own link libraries, or a
# dependency's public ones when interface is set) reach lib.
function(sv_pch_reaches target lib interface out)
  if(interface)
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  set(found FALSE)
  foreach(l IN LISTS libs)
    if(l STREQUAL lib)
      set(found TRUE)
    elseif(TARGET ${l} AND NOT l MATCHES "^Qt6::|^Qt::")
      get_target_property(imported ${l} IMPORTED)
      if(NOT imported)
        sv_pch_reaches(${l} ${lib} TRUE found)
      endif()
    endif()
    if(found)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Compile options target takes from this project's libraries it links (through
# their public ones when interface is set).
function(sv_pch_inherited_options target interface out)
  if(interface)
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  set(options)
  foreach(l IN LISTS libs)
    if(TARGET ${l})
      get_target_property(imported ${l} IMPORTED)
      if(NOT imported)
        get_target_property(own ${l} INTERFACE_COMPILE_OPTIONS)
        if(own)
          list(APPEND options ${own})
        endif()
        sv_pch_inherited_options(${l} TRUE more)
        list(APPEND options ${more})
      endif()
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# What every target of this project compiles with unless it says otherwise.
get_directory_property(SV_PCH_OPTIONS DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
sv_pch_targets_below(${CMAKE_SOURCE_DIR} SV_PCH_ALL)
foreach(t IN LISTS SV_PCH_ALL)
  get_target_property(type ${t} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    continue()
  endif()
  sv_pch_reaches(${t} Qt6::Widgets FALSE widgets)
  if(widgets)
    set(kind widgets)
  else()
    sv_pch_reaches(${t} Qt6::Core FALSE core)
    if(NOT core)
      continue()
    endif()
    set(kind core)
  endif()
  set(tests FALSE)
  if(TARGET GTest::gtest)
    sv_pch_reaches(${t} GTest::gtest FALSE tests)
  endif()
  # Sources with flags of their own, or listed above, compile without the header.
  get_target_property(sources ${t} SOURCES)
  get_target_property(srcdir ${t} SOURCE_DIR)
  set(units 0)
  foreach(s IN LISTS sources)
    if(NOT s MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    # Relative names here would be taken from this folder, not the target's.
    get_filename_component(path ${s} ABSOLUTE BASE_DIR ${srcdir})
    get_source_file_property(opts ${path} DIRECTORY ${srcdir} COMPILE_OPTIONS)
    get_source_file_property(flags ${path} DIRECTORY ${srcdir} COMPILE_FLAGS)
    if(opts OR flags OR path IN_LIST SV_PCH_SKIP)
      set_source_files_properties(${path} DIRECTORY ${srcdir} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    else()
      math(EXPR units "${units} + 1")
    endif()
  endforeach()
  sv_pch_host(${kind} ${tests} host headers)
  get_target_property(options ${t} COMPILE_OPTIONS)
  get_target_property(flags ${t} COMPILE_FLAGS)
  sv_pch_inherited_options(${t} FALSE inherited)
  if("${options}" STREQUAL "${SV_PCH_OPTIONS}" AND NOT flags AND NOT inherited)
    target_precompile_headers(${t} REUSE_FROM ${host})
  elseif(units GREATER_EQUAL SV_PCH_OWN_MIN_SOURCES)
    target_precompile_headers(${t} PRIVATE ${headers})
  endif()
endforeach()
