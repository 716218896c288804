(* The installation stream as the Windows program sends it, then a terminate message: status 0. *)
Definitions[]
Uninstall[]
