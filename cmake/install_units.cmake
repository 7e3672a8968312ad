# Run by `cmake --install` and CPack: the systemd units into the unit
# folder under the prefix, each ExecStart= naming the program in this
# install's bindir rather than the packaged /usr/bin.
foreach(folder bindir unitdir)
  if(IS_ABSOLUTE "${rororido_${folder}}")
    set(${folder} "${rororido_${folder}}")
  else()
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${rororido_${folder}}")
  endif()
endforeach()
set(units)
foreach(unit rororido.service rororido.path rororido.timer)
  file(READ "${rororido_units}/${unit}" text)
  string(REPLACE "ExecStart=/usr/bin/rororido" "ExecStart=${bindir}/rororido" text "${text}")
  file(WRITE "${rororido_staging}/${unit}" "${text}")
  list(APPEND units "${rororido_staging}/${unit}")
endforeach()
file(INSTALL DESTINATION "${unitdir}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES ${units})
