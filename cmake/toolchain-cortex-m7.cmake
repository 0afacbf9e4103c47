# Cross toolchain for the board's Cortex-M7 (single-precision FPU with doubles
# in software, hard-float ABI). Used to keep the runtime building for the target.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR cortex-m7)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# QUIVER_CM7_FPU picks the floating-point unit (default fpv5-d16); the pixel cost
# harness builds with fpv5-sp-d16 because the simulated core has no
# double-precision unit.
if(NOT QUIVER_CM7_FPU)
  set(QUIVER_CM7_FPU fpv5-d16)
endif()
set(QUIVER_CM7_FLAGS "-mcpu=cortex-m7 -mthumb -mfpu=${QUIVER_CM7_FPU} -mfloat-abi=hard -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${QUIVER_CM7_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QUIVER_CM7_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
