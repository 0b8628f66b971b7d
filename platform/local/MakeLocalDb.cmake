# cmake -DSQLITE3=cli -DSCHEMA=file.sql -DOUT=file.mdb [-DROWS=file.tsv -DROWS_TABLE=table] -P MakeLocalDb.cmake
# Builds the database beside the target first, so a failed schema never leaves a half-made file.
# ROWS: factory rows, tab-separated, the first line naming the columns of ROWS_TABLE they fill.
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")

# input: the file read as standard input; further arguments are commands of their own.
function(run_sqlite input)
  execute_process(COMMAND "${SQLITE3}" -bail "${tmp}" ${ARGN}
                  INPUT_FILE "${input}"
                  RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "${SCHEMA} ${ROWS}: ${err}")
  endif()
endfunction()

run_sqlite("${SCHEMA}")
if(ROWS)
  file(STRINGS "${ROWS}" header LIMIT_COUNT 1 ENCODING UTF-8)
  string(REPLACE "\t" "," columns "${header}")
  run_sqlite(/dev/null ".mode tabs" ".import \"${ROWS}\" factory_rows"
             "INSERT INTO ${ROWS_TABLE} (${columns}) SELECT ${columns} FROM factory_rows;"
             "DROP TABLE factory_rows;")
endif()
file(RENAME "${tmp}" "${OUT}")
