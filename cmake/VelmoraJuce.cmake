# Compiles the JUCE modules once into `velmora_juce`, shared by the program,
# the tests and the tools. JUCE's module targets are INTERFACE libraries that
# carry their sources, so they are linked PRIVATE here (their .cpp files then
# compile into this one archive) and what consumers need is re-exported PUBLIC.

set(VELMORA_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats
    juce_audio_processors juce_audio_utils juce_dsp juce_osc)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VELMORA_SYSLIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg freetype2 fontconfig alsa libcurl)

add_library(velmora_juce STATIC)
set_target_properties(velmora_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(VELMORA_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=1)

foreach(module IN LISTS VELMORA_JUCE_MODULES)
    target_link_libraries(velmora_juce PRIVATE juce::${module})
    target_include_directories(velmora_juce PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(velmora_juce PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

target_compile_definitions(velmora_juce PUBLIC ${VELMORA_JUCE_DEFINITIONS})
# JUCE's own sources are not ours to warn about.
target_compile_options(velmora_juce PRIVATE -w)
target_link_libraries(velmora_juce PUBLIC PkgConfig::VELMORA_SYSLIBS dl pthread rt)

# The same modules once more, built as a plug-in sees them (no application,
# VST3 client, hidden symbols), into `velmora_juce_plugin`: the three bundles
# and the test plug-ins link it, so JUCE compiles twice per build rather than
# once per bundle. Only the VST3 wrapper and the client utilities, which read
# each plug-in's own JucePlugin_ definitions, still compile per bundle.
add_library(velmora_juce_plugin STATIC)
set_target_properties(velmora_juce_plugin PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
foreach(module juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_processors)
    target_link_libraries(velmora_juce_plugin PRIVATE juce::${module})
    target_include_directories(velmora_juce_plugin PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(velmora_juce_plugin PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions(velmora_juce_plugin PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1
    # Spelled as juce_add_plugin spells it, so the two definitions agree.
    JUCE_STANDALONE_APPLICATION=JucePlugin_Build_Standalone
    JucePlugin_Build_VST3=1
    JucePlugin_Build_VST=0
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_LV2=0
    JucePlugin_Enable_ARA=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0)
target_compile_options(velmora_juce_plugin PRIVATE -w)
target_link_libraries(velmora_juce_plugin PUBLIC PkgConfig::VELMORA_SYSLIBS dl pthread rt)

# Links a juce_add_plugin target's shared code to the plug-in JUCE library.
# PUBLIC, so its VST3 wrapper sees the same module definitions; the client
# module itself is not linked, since it would bring every module's sources
# back into the bundle.
function(velmora_link_plugin_juce target)
    target_link_libraries(${target} PUBLIC velmora_juce_plugin)
    target_compile_options(${target} PRIVATE -w)
endfunction()

# Nearly every file of ours includes JUCE's module headers, and every test
# file GoogleTest's too: parsed once per target into a precompiled header,
# they no longer dominate the compile of each file.
option(VELMORA_PRECOMPILED_HEADERS "Precompile JUCE's (and GoogleTest's) headers per target" ON)
# juce_dsp stays out: its SIMD overloads of jmin and jmax break explicit
# calls such as jmax<int64> in files that never asked for it.
set(VELMORA_JUCE_HEADERS
    <juce_audio_utils/juce_audio_utils.h>
    <juce_osc/juce_osc.h>)

function(velmora_precompile_juce target)
    if(VELMORA_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${VELMORA_JUCE_HEADERS} ${ARGN})
    endif()
endfunction()

# Targets compiled with the same flags share one precompiled header rather
# than each building its own (the header takes far longer than any file).
function(velmora_reuse_precompiled target from)
    if(VELMORA_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
