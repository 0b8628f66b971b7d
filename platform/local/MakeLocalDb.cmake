# cmake -DSQLITE3=cli -DSCHEMA=file.sql -DOUT=file.mdb -P MakeLocalDb.cmake
# Builds the database beside the target first, so a failed schema never leaves a half-made file.
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")
execute_process(COMMAND "${SQLITE3}" -bail "${tmp}"
                INPUT_FILE "${SCHEMA}"
                RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "${SCHEMA}: ${err}")
endif()
file(RENAME "${tmp}" "${OUT}")
