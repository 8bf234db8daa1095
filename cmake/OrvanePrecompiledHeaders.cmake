# Precompiled headers. Most of a translation unit's compile time here goes
# into the same standard, Qt, QCoro, JSON and GoogleTest headers, parsed
# again for every one of several hundred sources; each target now starts
# from those headers compiled once.
#
# A compiled header only serves a compile whose settings match the ones it
# was made with (GCC ignores it otherwise, which -Winvalid-pch reports and
# -Werror turns into a failed build): position-independent code for a
# library or an executable, the same macros wherever the headers look at
# them. So there is one per kind of target, made by a holder target of its
# own that defines only what every target of that kind defines:
#   Qt                    Qt, QCoro, JSON and the standard library
#   QtTest                the same, and GoogleTest with gMock
#   Plain                 no Qt, for the Qt-free libraries
#   PlainExecutableTest   no Qt, for the Qt-free test programs
# A target that takes in -pthread (GLib, libmpv, the web engine) defines
# _REENTRANT, which the C library's headers read; it keeps parsing them, as
# does one that links a folder's own imported target.
# QtTest stays out: its headers change with the Qt modules a target links.
#
# GCC 12 does not carry a header's "#pragma GCC diagnostic" through a
# precompiled header. The standard library turns three of its middle-end
# warnings off around its character copies, whose inlined code they misread
# (a std::string built with operator+ is "out of bounds"); without the
# pragma they would fail a -Werror build. Targets with the compiled headers
# turn those three off themselves; ORVANE_PRECOMPILE_HEADERS=OFF builds with
# them on everywhere.
set(ORVANE_PCH_LOST_PRAGMAS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)

set(ORVANE_PCH_STANDARD
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <stdexcept> <string> <string_view> <thread> <unordered_map> <utility>
  <variant> <vector>
  <fcntl.h> <sys/stat.h> <unistd.h>
  <nlohmann/json.hpp>)
set(ORVANE_PCH_QT
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>
  <QColor> <QFont> <QImage> <QPainter> <QPixmap>
  <QApplication> <QBoxLayout> <QCheckBox> <QLabel> <QLineEdit> <QMenu>
  <QPushButton> <QScrollArea> <QToolButton> <QWidget>
  <QCoroTask>)
set(ORVANE_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# What a target takes in from what it links (orvane_target_usage), and the
# options of test code.
include("${CMAKE_CURRENT_LIST_DIR}/OrvaneTestCode.cmake")

# The holder of one kind's compiled headers, made when a target first needs it.
function(_orvane_pch_holder kind out)
  set(holder OrvanePrecompiled${kind})
  set(${out} ${holder} PARENT_SCOPE)
  if(TARGET ${holder})
    return()
  endif()
  # Its one source compiles to nothing; only its compiled headers are used.
  set(source "${CMAKE_BINARY_DIR}/precompiled/${holder}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "namespace {}\n")
  add_library(${holder} OBJECT EXCLUDE_FROM_ALL "${source}")
  if(kind MATCHES "Executable")
    # Code for an executable, as the project's executables without Qt are
    # built; Qt asks for -fPIC, which wins over -fPIE.
    set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${holder} PRIVATE -fPIE)
  endif()
  set(headers ${ORVANE_PCH_STANDARD})
  set(from nlohmann_json::nlohmann_json)
  if(NOT kind MATCHES "^Plain")
    list(APPEND headers ${ORVANE_PCH_QT})
    list(APPEND from Qt6::Widgets QCoro6::Core)
    # What Qt's own targets define in every configuration but Debug.
    target_compile_definitions(${holder} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  endif()
  if(kind MATCHES "Test$")
    list(APPEND headers ${ORVANE_PCH_TEST})
    list(APPEND from GTest::gmock)
    # As GoogleTest's target defines it for everything that links it.
    target_compile_options(${holder} PRIVATE -DGTEST_HAS_PTHREAD=1)
    # Only test code links GoogleTest, and test code has options of its own.
    orvane_test_code_compile_options(${holder})
  endif()
  # The include folders only, not the macros the linked targets define: a
  # target that links Qt's Core alone must be able to use them too.
  foreach(library ${from})
    target_include_directories(${holder} SYSTEM PRIVATE
      $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_compile_options(${holder} PRIVATE ${ORVANE_PCH_LOST_PRAGMAS})
  target_precompile_headers(${holder} PRIVATE ${headers})
endfunction()

# Gives every C++ target of the project below dir the compiled headers of
# its kind.
function(orvane_precompile_headers dir)
  orvane_build_targets("${dir}" targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    orvane_target_usage(${target} qt gtest pthread)
    if(pthread)
      continue()
    endif()
    if(qt)
      set(kind Qt)
    elseif(type STREQUAL "EXECUTABLE")
      set(kind PlainExecutable)
    else()
      set(kind Plain)
    endif()
    if(gtest)
      string(APPEND kind Test)
    endif()
    if(NOT kind MATCHES "^(Qt|QtTest|Plain|PlainExecutableTest)$")
      continue()
    endif()
    _orvane_pch_holder(${kind} holder)
    target_precompile_headers(${target} REUSE_FROM ${holder})
    target_compile_options(${target} PRIVATE ${ORVANE_PCH_LOST_PRAGMAS})
  endforeach()
endfunction()
