# The companion mod's embedding: a real build placed as tolvane-client.jar is
# carried byte for byte; a folder with only fabric.mod.json gets the packed
# minimal jar. Run with -DEMBED=<payload/embed.cmake> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.18)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/payload/real" "${WORK}/payload/minimal" "${WORK}/out")
file(WRITE "${WORK}/payload/minimal/fabric.mod.json" "{\"schemaVersion\": 1}\n")
file(WRITE "${WORK}/payload/real/fabric.mod.json" "{\"schemaVersion\": 1}\n")
# Bytes a zip packer would never write as they stand: the real jar's own.
string(ASCII 80 75 3 4 10 200 255 1 jar_text)
file(WRITE "${WORK}/payload/real/tolvane-client.jar" "${jar_text}not a packed jar")
file(READ "${WORK}/payload/real/tolvane-client.jar" real_hex HEX)

execute_process(
  COMMAND "${CMAKE_COMMAND}" -DPAYLOAD_DIR=${WORK}/payload -DOUT_DIR=${WORK}/out
          "-DLABELS=minimal;real" -P "${EMBED}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "embedding failed")
endif()
file(READ "${WORK}/out/client_mod_jars.cpp" source)

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," real_bytes "${real_hex}")
string(LENGTH "${real_hex}" digits)
math(EXPR real_size "${digits} / 2")
string(FIND "${source}" "kClientModJar1[] = {${real_bytes}};" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the placed jar is not carried byte for byte:\n${source}")
endif()
string(FIND "${source}" "kClientModJar1Size = ${real_size};" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the placed jar's size is not ${real_size}")
endif()
# The minimal build is a zip packed from its fabric.mod.json.
string(REGEX MATCH "kClientModJar0\\[\\] = {0x50,0x4b,0x03,0x04," packed "${source}")
if(NOT packed)
  message(FATAL_ERROR "the folder without a jar was not packed as a zip")
endif()
