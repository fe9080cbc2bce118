# The origin the image relay may fetch from although it lies on loopback or a private network:
# the service's web origin, in a configuration that says "image_relay_reaches_web_origin": true
# (the development one, whose service runs on this machine), and none otherwise. A configuration
# without the key has no such exception. Kept apart so that a test can read every configuration
# with it in script mode.
function(tarvine_relay_service_origin config_json out_var)
  string(JSON _reaches ERROR_VARIABLE _missing GET "${config_json}" image_relay_reaches_web_origin)
  set(_origin "")
  if(NOT _missing AND _reaches)
    string(JSON _origin GET "${config_json}" web_origin)
  endif()
  set(${out_var} "${_origin}" PARENT_SCOPE)
endfunction()
