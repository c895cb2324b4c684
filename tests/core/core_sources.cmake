# Sources of the core: no file here may include an R header.
set(MENDORA_CORE_SOURCES
  ${SRC}/repair/json_value.cpp
)
