# Lays out the installation folder and zips it (run by varnel_package with cmake -P).
set(root ${OUTPUT_DIR}/VarnelUpdater)
set(zip ${OUTPUT_DIR}/VarnelUpdater-${VERSION}.zip)
file(REMOVE_RECURSE ${root} ${zip})
file(MAKE_DIRECTORY ${root}/_internal/updater)
if(EXISTS ${RESOURCES})
  file(COPY ${RESOURCES}/ DESTINATION ${root}/_internal)
endif()
file(COPY_FILE ${PROGRAM} ${root}/VarnelUpdater${SUFFIX})
file(COPY_FILE ${UPDATER} ${root}/_internal/updater/updater${SUFFIX})
if(FONTS AND EXISTS ${FONTS})
  file(COPY ${FONTS}/ DESTINATION ${root}/_internal/fonts FILES_MATCHING PATTERN "*.otf")
endif()
if(LOGIN_MODULE)
  file(COPY_FILE ${LOGIN_MODULE} ${root}/_internal/varnel_login_web.so)
endif()
file(CHMOD ${root}/VarnelUpdater${SUFFIX} ${root}/_internal/updater/updater${SUFFIX}
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip VarnelUpdater
                WORKING_DIRECTORY ${OUTPUT_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot write ${zip}")
endif()
