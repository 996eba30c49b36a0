# How the build keeps a first build short: libraries compiled in batches (unity builds) and the
# Qt, QCoro and standard headers nearly every file includes compiled once per tree (precompiled
# headers), shared by every target that links the libraries.

option(VELLASTROM_PRECOMPILED_HEADERS
    "Compile the Qt, QCoro and standard headers most files include once per tree and share them"
    ON)
option(VELLASTROM_UNITY_BUILD
    "Compile the libraries in batches of files: a first build takes a fraction of the time, an edit recompiles its batch"
    ON)

# The headers Platform precompiles for everything that links it: only system headers, never the
# project's own, and only ones most files include.
set(VELLASTROM_CORE_PRECOMPILED_HEADERS
    <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
    <QUrl> <QUuid> <QVariant>
    <QNetworkAccessManager> <QNetworkReply> <QWebSocket>
    <QCoro/QCoroTask>
    <algorithm> <chrono> <functional> <memory> <optional> <variant> <vector>)
# The application precompiles these as well for everything that links it.
set(VELLASTROM_APP_PRECOMPILED_HEADERS
    <QAbstractListModel> <QColor> <QGuiApplication> <QImage> <QQmlEngine> <QQuickItem> <QQuickWindow>
    <QtQml/qqmlregistration.h>)
# Test code precompiles Qt Test as well (nearly every test includes it: about 2 s of parsing a
# file), and GUI tests the Qt Quick headers they share.
set(VELLASTROM_TEST_PRECOMPILED_HEADERS <QSignalSpy> <QTest>)
set(VELLASTROM_APP_TEST_PRECOMPILED_HEADERS <QQmlComponent> <QQuickStyle>)

# vellastrom_unity_build(<target>…): the target's sources compile 16 to a file. Names in a file's
# anonymous namespace therefore must be unique in its library (two files that need the same helper
# share it in a header); a file that cannot be batched gets SKIP_UNITY_BUILD_INCLUSION. A clash of
# classes, variables or aliases fails to compile; one of functions, which would overload silently,
# fails tst_unitynames, which reads the folders listed in VELLASTROM_UNITY_SOURCE_DIRS.
function(vellastrom_unity_build)
    foreach(target IN LISTS ARGN)
        get_target_property(directory ${target} SOURCE_DIR)
        set_property(GLOBAL APPEND PROPERTY VELLASTROM_UNITY_SOURCE_DIRS ${directory})
    endforeach()
    if(NOT VELLASTROM_UNITY_BUILD)
        return()
    endif()
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
        # In a batch every source is an included file, where GCC flags each coroutine frame that
        # holds a type of the source's anonymous namespace, as it would in a header.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endforeach()
endfunction()

function(_vellastrom_targets_below directory result)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _vellastrom_targets_below(${subdirectory} below)
        list(APPEND targets ${below})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Whether the target links `wanted`, directly or through the project's libraries it links.
function(_vellastrom_links target wanted result)
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(library IN LISTS direct interface)
        if(library STREQUAL wanted)
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET ${library} AND NOT library MATCHES "::")
            _vellastrom_links(${library} ${wanted} found)
            if(found)
                set(${result} TRUE PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

# Called once every target exists: Platform and the application precompile their headers, and
# every executable and static library of the project reuses the application's when it links the
# application, else Platform's. Test code is the exception: in an optimised tree it compiles
# without optimisation (the code it tests stays optimised; its files, most of the tree, compile in
# about three quarters of the time), so two targets of its own precompile the same headers
# unoptimised for it. A target reuses a precompiled header only when it defines every macro the
# header was compiled with, in the same way: the owners' compile definitions all come from the Qt
# modules they link, which their users link too. GCC checks this (-Winvalid-pch, an error here), so
# a mismatch fails the build instead of slowing it.
function(vellastrom_share_precompiled_headers)
    _vellastrom_targets_below(${PROJECT_SOURCE_DIR}/tests test_targets)
    if(VELLASTROM_PRECOMPILED_HEADERS)
        target_precompile_headers(Platform PRIVATE ${VELLASTROM_CORE_PRECOMPILED_HEADERS})
        target_precompile_headers(VellastromApp PRIVATE
            ${VELLASTROM_CORE_PRECOMPILED_HEADERS} ${VELLASTROM_APP_PRECOMPILED_HEADERS})
        # Qt Test defines each target's source and build folders (for QFINDTESTDATA, which no
        # test uses), and its headers test them: every test would need a header of its own.
        set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
        # The test code's owners link what the test support libraries link. A target compiles a
        # precompiled header only when it has a file of its own to compile: an empty one.
        set(empty "${PROJECT_BINARY_DIR}/empty.cpp")
        file(CONFIGURE OUTPUT "${empty}" CONTENT "")
        add_library(TestPrecompiledHeaders OBJECT "${empty}")
        target_link_libraries(TestPrecompiledHeaders PRIVATE Platform VoderiCore VoderiSim Qt6::DBus Qt6::Test)
        target_precompile_headers(TestPrecompiledHeaders PRIVATE
            ${VELLASTROM_CORE_PRECOMPILED_HEADERS} ${VELLASTROM_TEST_PRECOMPILED_HEADERS})
        # Tests of the application's models link it without the GUI test support: Qt Test's
        # headers read which Qt modules a target links, so they get headers of their own.
        add_library(AppModelTestPrecompiledHeaders OBJECT "${empty}")
        target_link_libraries(AppModelTestPrecompiledHeaders PRIVATE
            Platform VoderiCore VoderiSim Qt6::DBus Qt6::Test VellastromApp)
        target_precompile_headers(AppModelTestPrecompiledHeaders PRIVATE
            ${VELLASTROM_CORE_PRECOMPILED_HEADERS} ${VELLASTROM_APP_PRECOMPILED_HEADERS}
            ${VELLASTROM_TEST_PRECOMPILED_HEADERS})
        add_library(AppTestPrecompiledHeaders OBJECT "${empty}")
        target_link_libraries(AppTestPrecompiledHeaders PRIVATE
            Platform VoderiCore VoderiSim Qt6::DBus Qt6::Test VellastromApp VellastromAppplugin Qt6::Quick
            Qt6::WebEngineQuick)
        target_precompile_headers(AppTestPrecompiledHeaders PRIVATE
            ${VELLASTROM_CORE_PRECOMPILED_HEADERS} ${VELLASTROM_APP_PRECOMPILED_HEADERS}
            ${VELLASTROM_TEST_PRECOMPILED_HEADERS} ${VELLASTROM_APP_TEST_PRECOMPILED_HEADERS})
        set(test_owners TestPrecompiledHeaders AppModelTestPrecompiledHeaders AppTestPrecompiledHeaders)
        # An owner's empty file has no classes for moc and no forms for uic.
        set_target_properties(${test_owners} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
        list(APPEND test_targets ${test_owners})
    endif()
    # In the sanitizer tree, test code is checked by AddressSanitizer alone: UndefinedBehaviorSanitizer
    # still checks the code under test, and its checks in test code cost about a sixth of each
    # test's compile.
    foreach(target IN LISTS test_targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
            target_compile_options(${target} PRIVATE -O0)
        endif()
        if(VELLASTROM_SANITIZE)
            target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
        endif()
    endforeach()
    if(NOT VELLASTROM_PRECOMPILED_HEADERS)
        return()
    endif()
    set(owners Platform VellastromApp VellastromAppplugin ${test_owners})
    _vellastrom_targets_below(${PROJECT_SOURCE_DIR} targets)
    # A shared library's <target>_EXPORTS definition would keep it from the headers of the library
    # it links; the project exports every symbol and has no macro that reads it.
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "SHARED_LIBRARY")
            set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
        endif()
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        # The QML plugin is compiled as a plugin (QT_PLUGIN, QT_STATICPLUGIN): it keeps its own.
        if(target IN_LIST owners OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$")
            continue()
        endif()
        if(target IN_LIST test_targets)
            set(owners_by_library AppTestSupport AppTestPrecompiledHeaders VellastromApp AppModelTestPrecompiledHeaders
                TestSupport TestPrecompiledHeaders)
        else()
            set(owners_by_library VellastromApp VellastromApp Platform Platform)
        endif()
        set(reused "")
        while(owners_by_library AND NOT reused)
            list(POP_FRONT owners_by_library library owner)
            _vellastrom_links(${target} ${library} links)
            if(links OR target STREQUAL library)
                target_precompile_headers(${target} REUSE_FROM ${owner})
                set(reused ${owner})
            endif()
        endwhile()
        # An executable's own sources include the .moc files of their classes, which leaves its
        # mocs_compilation.cpp empty: without the header it compiles in an instant, with it
        # loading the header alone takes seconds, for each of a hundred tests in each tree.
        if(type STREQUAL "EXECUTABLE" AND reused)
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# Every target's moc runs through a wrapper that leaves out the compiler's own include
# directories, and test code's through one that leaves out every library's (see the wrappers); the
# code moc writes is the same.
function(vellastrom_moc_reads_fewer_headers)
    set(flags ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(TRANSFORM flags PREPEND "-I")
    list(JOIN flags "|" VELLASTROM_COMPILER_INCLUDE_FLAGS)
    get_target_property(VELLASTROM_QT_MOC Qt6::moc IMPORTED_LOCATION)
    foreach(wrapper moc-without-compiler-headers moc-with-project-headers-only)
        configure_file("${PROJECT_SOURCE_DIR}/cmake/${wrapper}.in" "${PROJECT_BINARY_DIR}/${wrapper}"
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
            @ONLY)
    endforeach()
    _vellastrom_targets_below(${PROJECT_SOURCE_DIR} targets)
    _vellastrom_targets_below(${PROJECT_SOURCE_DIR}/tests test_targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(NOT automoc)
            continue()
        endif()
        if(target IN_LIST test_targets)
            set_target_properties(${target} PROPERTIES
                AUTOMOC_EXECUTABLE "${PROJECT_BINARY_DIR}/moc-with-project-headers-only")
        else()
            set_target_properties(${target} PROPERTIES
                AUTOMOC_EXECUTABLE "${PROJECT_BINARY_DIR}/moc-without-compiler-headers")
        endif()
    endforeach()
endfunction()
