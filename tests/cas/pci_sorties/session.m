(* PCI: an acquisition while output 1 plays one value per frame; input 0 is wired to output 1 *)
iCanOuvrir["SysamPCI"]
iCanConfigEntrees[{0, 1}, {10., 2.}, {}]
iCanConfigEchantillon[100., 8]
iCanAcquerirAvecSorties[{-5., -2.5, 0., 2.5, 5., 7.5, 10., 0.}, {}]
CanEntrees[]
CanTemps[]
iCanFermer[]
