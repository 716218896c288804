(* A resume packet is refused with "notfe" and calls are answered again afterwards; the same *)
(* session under a second resume, then the terminate message. *)
(* env SP5_SIMULATION=rythme=immediat *)
iCanOuvrir["SysamSP5"]
ResumePacket[LinkObject["1234@127.0.0.1", 3, 3]]
iCanConfigEchantillon[10., 10]
ResumePacket["lien"]
iCanFermer[]
Uninstall[]
